# End-to-end tests: the real binary under a private Xvfb, driven by xdotool.
if(ROWSMITH_CORE_ONLY)
  return()
endif()
foreach(scenario line_commands pointer search_and_cancel file_dialogs encodings failed_save screenshots)
  add_test(NAME e2e_${scenario}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh $<TARGET_FILE:rowsmith> ${scenario}
                   ${CMAKE_BINARY_DIR}/e2e-shots)
  set_tests_properties(e2e_${scenario} PROPERTIES TIMEOUT 240 LABELS e2e)
endforeach()
# tests/e2e/scenarios_safety.sh: nothing typed, pasted or saved is lost or changed behind the user's back.
foreach(scenario long_line toolbar paste titles startup_bytes startup_dotdot unprivileged_save)
  add_test(NAME e2e_safety_${scenario}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh $<TARGET_FILE:rowsmith> safety_${scenario}
                   ${CMAKE_BINARY_DIR}/e2e-shots)
  set_tests_properties(e2e_safety_${scenario} PROPERTIES TIMEOUT 240 LABELS e2e)
endforeach()
