# The window on a desktop: a scaled screen and assistive technology; then the
# installed files and the Debian package.
rs_add_widget_test(desktop_test desktop_test.cpp)
get_test_property(desktop_test ENVIRONMENT rs_desktop_env)
set_tests_properties(desktop_test PROPERTIES ENVIRONMENT "${rs_desktop_env};QT_SCALE_FACTOR=2")
add_test(NAME desktop_test_scale150 COMMAND desktop_test clickSelectsRowUnderPointer)
set_tests_properties(desktop_test_scale150 PROPERTIES TIMEOUT 120
  ENVIRONMENT "${rs_desktop_env};QT_SCALE_FACTOR=1.5")
