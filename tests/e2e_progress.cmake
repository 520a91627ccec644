# End-to-end tests of long work that shows its progress (tests/e2e/scenarios_progress.sh).
if(ROWSMITH_CORE_ONLY)
  return()
endif()
foreach(scenario progress_cancel)
  add_test(NAME e2e_${scenario}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh $<TARGET_FILE:rowsmith> ${scenario}
                   ${CMAKE_BINARY_DIR}/e2e-shots)
  set_tests_properties(e2e_${scenario} PROPERTIES TIMEOUT 240 LABELS e2e)
endforeach()
# tests/e2e/scenarios_typeahead.sh: input given while a command works.
foreach(scenario typeahead_save typeahead_save_slow typeahead_search typeahead_search_slow
                 typeahead_release_scrollbar typeahead_release_toolbar typeahead_close_during_save)
  add_test(NAME e2e_${scenario}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh $<TARGET_FILE:rowsmith> ${scenario}
                   ${CMAKE_BINARY_DIR}/e2e-shots)
  set_tests_properties(e2e_${scenario} PROPERTIES TIMEOUT 240 LABELS e2e)
endforeach()
