# End-to-end harness: a program under a pseudo-terminal, read by libvterm.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ROVA_VTERM REQUIRED IMPORTED_TARGET vterm)
pkg_check_modules(ROVA_E2E_TINFO REQUIRED IMPORTED_TARGET ncursesw)

add_library(rova_e2e_harness
  ${CMAKE_CURRENT_LIST_DIR}/e2e_harness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/e2e_keys.cpp
)
target_include_directories(rova_e2e_harness PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(rova_e2e_harness PUBLIC PkgConfig::ROVA_VTERM PRIVATE PkgConfig::ROVA_E2E_TINFO util)

# A small program on the terminal layer for the harness's own tests.
add_executable(term_demo ${CMAKE_CURRENT_LIST_DIR}/term_demo.cpp)
target_link_libraries(term_demo PRIVATE rova_terminal)

rova_add_test(platform_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/e2e_terminal_test.cpp)
target_link_libraries(platform_e2e_tests PRIVATE rova_e2e_harness)
target_compile_definitions(platform_e2e_tests PRIVATE TERM_DEMO_PATH="$<TARGET_FILE:term_demo>")
add_dependencies(platform_e2e_tests term_demo)
