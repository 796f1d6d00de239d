target_link_libraries(test_records PRIVATE mervo_records)
# The first start as a process of its own, for the tests that kill it.
add_executable(records_first_start ${CMAKE_CURRENT_LIST_DIR}/helper/first_start.cpp)
target_link_libraries(records_first_start PRIVATE mervo_records)
add_dependencies(test_records records_first_start)
target_compile_definitions(test_records PRIVATE RECORDS_FIRST_START="$<TARGET_FILE:records_first_start>")
