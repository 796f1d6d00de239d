# The case view, case information, data overview and case report tests drive
# the windows in process; PrintReport is a stand-in library built here.
target_link_libraries(test_case_view PRIVATE mervo_cases mervo_shell ${CMAKE_DL_LIBS})
add_library(case_view_fake_palvex SHARED ${CMAKE_CURRENT_SOURCE_DIR}/support/fake_palvex/fake_palvex.cpp)
target_compile_definitions(case_view_fake_palvex PRIVATE FAKE_PALVEX_RESULT=1)
set_target_properties(case_view_fake_palvex PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/case_view_fixtures)
add_dependencies(test_case_view case_view_fake_palvex)
target_compile_definitions(test_case_view PRIVATE
  CASE_VIEW_FAKE_PALVEX="$<TARGET_FILE:case_view_fake_palvex>")
