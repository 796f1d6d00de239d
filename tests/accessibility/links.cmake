# The windows of all three programs and the report preview, opened in process
# the way the user opens them.
target_link_libraries(test_accessibility PRIVATE mervo_cases mervo_shell mervo_phrases mervo_updater palvex_core)
