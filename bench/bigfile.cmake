# Used by bench/run.sh: the operations on big files, one per call.
add_executable(bigfile ${CMAKE_CURRENT_LIST_DIR}/bigfile.cpp)
target_link_libraries(bigfile PRIVATE rowsmith_core)
add_executable(bigfile_view ${CMAKE_CURRENT_LIST_DIR}/bigfile_view.cpp)
target_link_libraries(bigfile_view PRIVATE rowsmith_ui)
