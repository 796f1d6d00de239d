# Listening with Orca, end to end: the real programs (built first) in a
# desktop session with the accessibility bus and Orca, all started and ended
# by the test. One table of rows runs in one test, one session.
target_link_libraries(test_orca PRIVATE mervo_records)
foreach(program mervo_main mervo_ombrel mervo_vantrel palvex)
  if(TARGET ${program})
    add_dependencies(test_orca ${program})
  endif()
endforeach()
# Orca and the programs it listens to answer slowly on a machine busy with
# other tests, and a row that listens for silence is only as good as the quiet
# around it: the table runs while no other test does.
set(area_test_properties RUN_SERIAL TRUE)
