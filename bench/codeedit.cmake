add_executable(codeedit_bench ${CMAKE_CURRENT_LIST_DIR}/codeedit_bench.cpp)
target_link_libraries(codeedit_bench PRIVATE rova_e2e_harness)
target_compile_definitions(codeedit_bench PRIVATE ROVA_PATH="$<TARGET_FILE:rova>")
add_dependencies(codeedit_bench rova)
