# Hostile and faulty files, and the fuzz corpus replayed through the fuzz checks.
rs_add_core_test(hostile_files_test hostile_files_test.cpp)
rs_add_core_test(hostile_corpus_test hostile_corpus_test.cpp)
target_compile_definitions(hostile_corpus_test PRIVATE ROWSMITH_FUZZ_CORPUS="${PROJECT_SOURCE_DIR}/fuzz/corpus")
rs_add_widget_test(hostile_session_test hostile_session_test.cpp)
