# The clinic-information and print-content windows live in the shell library.
target_link_libraries(test_settings_windows PRIVATE mervo_shell)
