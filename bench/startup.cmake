target_link_libraries(bench_startup PRIVATE mervo_shell)
target_compile_definitions(bench_startup PRIVATE MERVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
