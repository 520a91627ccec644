add_executable(lines_bench LinesBench.cpp)
target_link_libraries(lines_bench PRIVATE rowsmith_core benchmark::benchmark)

# Used by bench/compare.sh.
add_executable(lines_compare LinesCompare.cpp)
target_link_libraries(lines_compare PRIVATE rowsmith_core)
