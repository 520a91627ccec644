# End-to-end tests of files in other character sets and forms, and of the
# command line (tests/e2e/scenarios_charsets.sh, scenarios_text.sh).
if(ROWSMITH_CORE_ONLY)
  return()
endif()
foreach(scenario charsets_cp932 charsets_eucjp_sort charsets_bytes
                 text_notepad_utf16 text_notepad_utf8 text_short_sjis text_big5_locale
                 text_cmdline_quote text_cmdline_args text_cmdline_help)
  add_test(NAME e2e_${scenario}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh $<TARGET_FILE:rowsmith> ${scenario}
                   ${CMAKE_BINARY_DIR}/e2e-shots)
  set_tests_properties(e2e_${scenario} PROPERTIES TIMEOUT 240 LABELS e2e)
endforeach()
