target_link_libraries(bench_large_views PRIVATE mervo_shell mervo_cases)
# The session with an AT client: bench/at_session.sh and bench/at_listener.py.
target_compile_definitions(bench_large_views PRIVATE MERVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
