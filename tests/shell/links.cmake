# The shell's tests drive the main window in process and start the real
# program (built first) for the end-to-end runs.
target_link_libraries(test_shell PRIVATE mervo_shell)
if(TARGET mervo_main)
  add_dependencies(test_shell mervo_main)
  target_compile_definitions(test_shell PRIVATE MERVO_MAIN_PROGRAM="$<TARGET_FILE:mervo_main>")
endif()
