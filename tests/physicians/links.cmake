# The physician window lives in the shell library.
target_link_libraries(test_physicians PRIVATE mervo_shell)
