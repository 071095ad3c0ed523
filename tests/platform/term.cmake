# Tests of the real terminal layer and the clock.
rova_add_test(platform_term_tests
  ${CMAKE_CURRENT_LIST_DIR}/term_keymap_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/term_terminal_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/term_clock_test.cpp
)
target_link_libraries(platform_term_tests PRIVATE rova_terminal rova_e2e_harness util)
