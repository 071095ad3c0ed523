# rova under a pseudo-terminal: start-up problems, hang-ups.
rova_add_test(shell_e2e_robust_tests ${CMAKE_CURRENT_LIST_DIR}/e2e_robust_test.cpp)
target_link_libraries(shell_e2e_robust_tests PRIVATE rova_e2e_harness rova_terminal)
target_compile_definitions(shell_e2e_robust_tests PRIVATE
  ROVA_PATH="$<TARGET_FILE:rova>"
  ROVA_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
add_dependencies(shell_e2e_robust_tests rova)
