# The query window's tests drive the window in process over private databases.
target_link_libraries(test_advanced_query PRIVATE mervo_cases mervo_shell)
