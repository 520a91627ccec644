# The repaint of the list area, on the offscreen platform.
add_executable(bench_view ${CMAKE_CURRENT_LIST_DIR}/view_bench.cpp)
target_link_libraries(bench_view PRIVATE rowsmith_ui benchmark::benchmark)
