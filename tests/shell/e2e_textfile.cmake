# rova under a pseudo-terminal on files as Linux editors write them.
rova_add_test(shell_e2e_textfile_tests ${CMAKE_CURRENT_LIST_DIR}/e2e_textfile_test.cpp)
target_link_libraries(shell_e2e_textfile_tests PRIVATE rova_e2e_harness rova_terminal)
target_compile_definitions(shell_e2e_textfile_tests PRIVATE
  ROVA_PATH="$<TARGET_FILE:rova>"
  ROVAC_PATH="$<TARGET_FILE:rovac>"
  ROVA_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
add_dependencies(shell_e2e_textfile_tests rova rovac)
