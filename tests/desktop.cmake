# The window on a desktop: a scaled screen and assistive technology; then the
# installed files and the Debian package.
if(ROWSMITH_CORE_ONLY)
  return()
endif()
rs_add_widget_test(desktop_test desktop_test.cpp)
get_test_property(desktop_test ENVIRONMENT rs_desktop_env)
set_tests_properties(desktop_test PROPERTIES ENVIRONMENT "${rs_desktop_env};QT_SCALE_FACTOR=2")
add_test(NAME desktop_test_scale150 COMMAND desktop_test clickSelectsRowUnderPointer)
set_tests_properties(desktop_test_scale150 PROPERTIES TIMEOUT 120 LABELS widget
  ENVIRONMENT "${rs_desktop_env};QT_SCALE_FACTOR=1.5")

# The install tree: every file in its place, the desktop entry and the
# AppStream data valid.
add_test(NAME desktop_install
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/desktop_install.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${ROWSMITH_APP_ID})
set_tests_properties(desktop_install PROPERTIES TIMEOUT 120 LABELS package)

# The Debian package, installed on this machine, run under Xvfb, removed.
# It installs system-wide, so it runs only when asked (RS_TEST_PACKAGE_INSTALL=1,
# as CI does), with nothing else beside it; otherwise it is skipped.
add_test(NAME desktop_package
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/desktop_package.sh ${CMAKE_BINARY_DIR} ${ROWSMITH_APP_ID})
set_tests_properties(desktop_package PROPERTIES TIMEOUT 900 RUN_SERIAL ON LABELS package
  SKIP_RETURN_CODE 77)
