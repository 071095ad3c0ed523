rova_add_test(serial_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/serial_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/serial_network_test.cpp
)
target_link_libraries(serial_tests PRIVATE rova_serial rovasim_process)
add_dependencies(serial_tests rovasim)
