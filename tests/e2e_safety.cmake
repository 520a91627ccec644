# End-to-end scenarios of tests/e2e/scenarios_safety.sh.
foreach(scenario long_line toolbar paste titles startup_bytes startup_dotdot unprivileged_save)
  add_test(NAME e2e_safety_${scenario}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh $<TARGET_FILE:rowsmith> safety_${scenario}
                   ${CMAKE_BINARY_DIR}/e2e-shots)
  set_tests_properties(e2e_safety_${scenario} PROPERTIES TIMEOUT 240 LABELS e2e)
endforeach()
