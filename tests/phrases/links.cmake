# The phrase manager's tests drive its window in process, make the engine's
# writes fail through SQLite triggers, start the real program Ombrel (built
# first) for the end-to-end runs, and run phrase_copy as a second program on
# the same files.
target_link_libraries(test_phrases PRIVATE mervo_phrases SQLite::SQLite3)
add_dependencies(test_phrases mervo_ombrel)
target_compile_definitions(test_phrases PRIVATE OMBREL_PROGRAM="$<TARGET_FILE:mervo_ombrel>")
add_executable(phrase_copy ${CMAKE_CURRENT_LIST_DIR}/helper/phrase_copy.cpp)
target_link_libraries(phrase_copy PRIVATE mervo_phrases testing_support SQLite::SQLite3)
add_dependencies(test_phrases phrase_copy)
target_compile_definitions(test_phrases PRIVATE PHRASE_COPY="$<TARGET_FILE:phrase_copy>")
