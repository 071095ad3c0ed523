# Find, replace and the block commands of rova's editor under a pseudo-terminal.
rova_add_test(shell_e2e_search_tests ${CMAKE_CURRENT_LIST_DIR}/e2e_search_test.cpp)
target_link_libraries(shell_e2e_search_tests PRIVATE rova_e2e_harness rova_terminal rovasim_process)
target_compile_definitions(shell_e2e_search_tests PRIVATE
  ROVA_PATH="$<TARGET_FILE:rova>"
  ROVA_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
add_dependencies(shell_e2e_search_tests rova)
