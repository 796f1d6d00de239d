# Helper programs that the guard and hot-key tests start as separate processes
# (they are not tests themselves).
add_executable(guard_probe ${CMAKE_CURRENT_LIST_DIR}/probe/guard_probe.cpp)
target_link_libraries(guard_probe PRIVATE mervo_common Qt6::Core Qt6::Network)
add_executable(hotkey_probe ${CMAKE_CURRENT_LIST_DIR}/probe/hotkey_probe.cpp)
target_link_libraries(hotkey_probe PRIVATE mervo_ui Qt6::Gui)
add_dependencies(test_guard guard_probe hotkey_probe)
target_compile_definitions(test_guard PRIVATE
  GUARD_PROBE_PATH="$<TARGET_FILE:guard_probe>" HOTKEY_PROBE_PATH="$<TARGET_FILE:hotkey_probe>")
# The key-delivery test presses keys through XTest.
if(X11_FOUND AND X11_Xtst_FOUND)
  target_link_libraries(test_guard PRIVATE X11::X11 X11::Xtst)
  target_compile_definitions(test_guard PRIVATE MERVO_HAVE_XTEST=1)
endif()
