rova_add_test(shell_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/compile_window_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainloop_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mouse_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/startup_test.cpp
)
target_link_libraries(shell_tests PRIVATE rova_shell)
