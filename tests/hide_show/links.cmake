# Hiding and showing all windows, end to end: the real main program (built
# first) under an X server and a window manager that the tests start
# themselves, driven by key events through XTest.
target_link_libraries(test_hide_show PRIVATE mervo_records)
if(TARGET mervo_main)
  add_dependencies(test_hide_show mervo_main)
  target_compile_definitions(test_hide_show PRIVATE MERVO_MAIN_PROGRAM="$<TARGET_FILE:mervo_main>")
endif()
if(X11_FOUND AND X11_Xtst_FOUND)
  target_link_libraries(test_hide_show PRIVATE X11::X11 X11::Xtst)
  target_compile_definitions(test_hide_show PRIVATE MERVO_HAVE_XTEST=1)
endif()
# What the window manager does with focus and stacking depends on timing: on a
# machine busy with the other tests a window may take longer to map than the
# steps allow for. The group is short, so it runs while no other test does.
set(area_test_properties RUN_SERIAL TRUE)
