# The case-edit windows, driven in process over a main window.
target_link_libraries(test_case_edit PRIVATE mervo_cases mervo_shell)
