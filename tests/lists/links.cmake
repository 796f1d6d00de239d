# The lists of all windows of the main program and of the phrase manager,
# driven in process.
target_link_libraries(test_lists PRIVATE mervo_shell mervo_cases mervo_phrases)
