rova_add_test(platform_host_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/host_heap_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/host_dirlist_test.cpp
)
target_link_libraries(platform_host_tests PRIVATE rova_platform)
