# The second process of the durability and sharing tests, and SQLite for the
# integrity check of a file after a killed writer.
add_executable(record_db_writer ${CMAKE_CURRENT_LIST_DIR}/helper/db_writer.cpp)
target_link_libraries(record_db_writer PRIVATE mervo_engine)
add_dependencies(test_engine record_db_writer)
target_link_libraries(test_engine PRIVATE mervo_engine SQLite::SQLite3)
target_compile_definitions(test_engine PRIVATE RECORD_DB_WRITER="$<TARGET_FILE:record_db_writer>")
