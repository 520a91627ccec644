rs_add_core_test(lines_test lines_test.cpp lines_sort_test.cpp)
