rs_add_core_test(files_codec_test files_codec_test.cpp)
rs_add_core_test(files_io_test files_io_test.cpp)
rs_add_core_test(files_memory_test files_memory_test.cpp)
# Saving keeps the file's identity; paths of any bytes; the start-up file.
rs_add_core_test(files_save_test files_save_test.cpp)
rs_add_core_test(files_path_test files_path_test.cpp)
rs_add_widget_test(files_startup_test files_startup_test.cpp)
