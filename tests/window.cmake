rs_add_core_test(view_LongScroll_test view_LongScroll_test.cpp)
rs_add_core_test(view_RowModel_test view_RowModel_test.cpp)
rs_add_widget_test(editor_window_test editor_window_test.cpp)

# The pointer over the toolbar and the scroll bars; message boxes.
rs_add_widget_test(view_toolbar_test view_toolbar_test.cpp)
rs_add_widget_test(platform_msgbox_test platform_msgbox_test.cpp)
