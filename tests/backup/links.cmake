# The backup tests drive the backup window and routines in process, craft
# archives with minizip, start the real restart helper, run a second process
# that writes case records while a backup runs, and kill real restores.
target_link_libraries(test_backup PRIVATE mervo_shell PkgConfig::MINIZIP ZLIB::ZLIB SQLite::SQLite3)
add_dependencies(test_backup mervo_restart)
target_compile_definitions(test_backup PRIVATE MERVO_RESTART_HELPER="$<TARGET_FILE:mervo_restart>")
add_executable(backup_case_writer ${CMAKE_CURRENT_LIST_DIR}/helper/case_writer.cpp)
target_link_libraries(backup_case_writer PRIVATE mervo_engine)
add_dependencies(test_backup backup_case_writer)
target_compile_definitions(test_backup PRIVATE BACKUP_CASE_WRITER="$<TARGET_FILE:backup_case_writer>")
# A second program that holds a database file, for the clearing of all data.
add_dependencies(test_backup record_db_writer)
target_compile_definitions(test_backup PRIVATE RECORD_DB_WRITER="$<TARGET_FILE:record_db_writer>")
# A real restore that the tests kill at each of its steps.
add_executable(backup_restorer ${CMAKE_CURRENT_LIST_DIR}/helper/restorer.cpp)
target_link_libraries(backup_restorer PRIVATE mervo_shell)
add_dependencies(test_backup backup_restorer)
target_compile_definitions(test_backup PRIVATE BACKUP_RESTORER="$<TARGET_FILE:backup_restorer>")
