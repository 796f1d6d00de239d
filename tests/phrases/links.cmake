# The phrase manager's tests drive its window in process, make the engine's
# writes fail through SQLite triggers, and start the real program Ombrel
# (built first) for the end-to-end runs.
target_link_libraries(test_phrases PRIVATE mervo_phrases SQLite::SQLite3)
add_dependencies(test_phrases mervo_ombrel)
target_compile_definitions(test_phrases PRIVATE OMBREL_PROGRAM="$<TARGET_FILE:mervo_ombrel>")
