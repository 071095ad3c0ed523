# The editor, the target link and the mouse of rova under a pseudo-terminal.
foreach(part editor link mouse)
  rova_add_test(shell_e2e_${part}_tests ${CMAKE_CURRENT_LIST_DIR}/e2e_${part}_test.cpp)
  target_link_libraries(shell_e2e_${part}_tests PRIVATE rova_e2e_harness rova_terminal rovasim_process)
  target_compile_definitions(shell_e2e_${part}_tests PRIVATE
    ROVA_PATH="$<TARGET_FILE:rova>"
    ROVAC_PATH="$<TARGET_FILE:rovac>"
    ROVA_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
  add_dependencies(shell_e2e_${part}_tests rova rovac rovasim)
endforeach()
