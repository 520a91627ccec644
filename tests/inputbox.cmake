rs_add_widget_test(inputbox_test inputbox_test.cpp)
rs_add_widget_test(inputbox_lineedit_test inputbox_lineedit_test.cpp)
# The text buffer and the scroll rules, without a display.
rs_add_core_test(inputbox_LineScroll_test inputbox_LineScroll_test.cpp)
rs_add_widget_test(inputbox_LineBuffer_test inputbox_LineBuffer_test.cpp)
