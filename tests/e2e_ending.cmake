# End-to-end tests of the process ended from outside and of a file too big
# for the memory left (tests/e2e/scenarios_ending.sh); a save over a file
# another program changed (tests/e2e/scenarios_changed.sh).
if(ROWSMITH_CORE_ONLY)
  return()
endif()
foreach(scenario signal_during_save display_lost_during_save memory_limit changed_file_question)
  add_test(NAME e2e_${scenario}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh $<TARGET_FILE:rowsmith> ${scenario}
                   ${CMAKE_BINARY_DIR}/e2e-shots)
  set_tests_properties(e2e_${scenario} PROPERTIES TIMEOUT 240 LABELS e2e)
endforeach()
