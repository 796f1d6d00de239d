# Listening with Orca, end to end: the real programs (built first) in a
# desktop session with the accessibility bus and Orca, all started and ended
# by the test. One table of rows runs in one test, one session.
target_link_libraries(test_orca PRIVATE mervo_records)
foreach(program mervo_main mervo_ombrel mervo_vantrel palvex)
  if(TARGET ${program})
    add_dependencies(test_orca ${program})
  endif()
endforeach()
