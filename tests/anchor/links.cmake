# The anchoring code is compiled in directly so these tests do not wait on the
# rest of the shell library.
target_sources(test_anchor PRIVATE ${CMAKE_SOURCE_DIR}/main/frame/anchor_layout.cpp)
target_link_libraries(test_anchor PRIVATE Qt6::Widgets)
