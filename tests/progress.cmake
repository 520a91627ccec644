# Long work that shows its progress and can be cancelled: the core operations
# stopped at any point change nothing; through the window, every long command.
rs_add_core_test(progress_core_test progress_lines_test.cpp progress_files_test.cpp)
rs_add_widget_test(progress_window_test progress_window_test.cpp)
# Input given while long work runs: kept in order, dropped once the progress
# window shows or on a cancel; releases at once; a close during a save.
rs_add_widget_test(progress_typeahead_test progress_typeahead_test.cpp)
