rs_add_core_test(view_LongScroll_test view_LongScroll_test.cpp)
rs_add_core_test(view_RowModel_test view_RowModel_test.cpp)
rs_add_widget_test(editor_window_test editor_window_test.cpp)

# Shows the window with a sample document, for screenshots; not a test.
qt_add_executable(rowsmith_window_shot editor_window_shot.cpp)
target_link_libraries(rowsmith_window_shot PRIVATE rowsmith_ui)
