# SQLite for the integrity check of a file after a killed writer. The second
# process of the durability and sharing tests, record_db_writer, is made with
# the test support (tests/CMakeLists.txt), which holds locks with it too.
target_link_libraries(test_engine PRIVATE mervo_engine SQLite::SQLite3)
