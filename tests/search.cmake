rs_add_core_test(search_test search_test.cpp)
