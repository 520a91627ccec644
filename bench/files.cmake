# Open and save of a large generated file, beside cat and wc -l on the same file.
add_executable(files_bench ${CMAKE_CURRENT_SOURCE_DIR}/files_bench.cpp)
target_link_libraries(files_bench PRIVATE rowsmith_core)
