# The backup tests drive the backup window and routines in process, craft
# archives with minizip, and start the real restart helper.
target_link_libraries(test_backup PRIVATE mervo_shell PkgConfig::MINIZIP ZLIB::ZLIB)
add_dependencies(test_backup mervo_restart)
target_compile_definitions(test_backup PRIVATE MERVO_RESTART_HELPER="$<TARGET_FILE:mervo_restart>")
