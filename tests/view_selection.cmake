rs_add_widget_test(view_selection_test view_selection_test.cpp)

# The wheel and the page keys through the real window (tests/e2e/scenarios_browse.sh).
if(NOT ROWSMITH_CORE_ONLY)
  foreach(scenario browse_10 browse_100000)
    add_test(NAME e2e_${scenario}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh $<TARGET_FILE:rowsmith> ${scenario}
                     ${CMAKE_BINARY_DIR}/e2e-shots)
    set_tests_properties(e2e_${scenario} PROPERTIES TIMEOUT 240 LABELS e2e)
  endforeach()
endif()
