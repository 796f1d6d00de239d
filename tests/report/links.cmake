# The report tests use the report code directly, the loader, the built
# libPalvex.so and two stand-in libraries for the loader's failure cases.
find_package(Cups REQUIRED)
target_link_libraries(test_report PRIVATE palvex_core palvex_loader Cups::Cups ${CMAKE_DL_LIBS})
foreach(kind print_only no_entry)
  add_library(report_fixture_${kind} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/support/fake_palvex/fake_palvex.cpp)
  set_target_properties(report_fixture_${kind} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/report_fixtures)
  add_dependencies(test_report report_fixture_${kind})
endforeach()
target_compile_definitions(report_fixture_no_entry PRIVATE FAKE_PALVEX_NO_ENTRY=1)
target_compile_definitions(test_report PRIVATE
  REPORT_FIXTURE_PRINT_ONLY="$<TARGET_FILE:report_fixture_print_only>"
  REPORT_FIXTURE_NO_ENTRY="$<TARGET_FILE:report_fixture_no_entry>")
add_dependencies(test_report palvex)
