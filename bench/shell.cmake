add_executable(shell_bench ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp)
target_link_libraries(shell_bench PRIVATE rova_shell rova_e2e_harness)
target_compile_definitions(shell_bench PRIVATE
  ROVA_PATH="$<TARGET_FILE:rova>"
  ROVA_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
add_dependencies(shell_bench rova)
