rova_add_test(filecmds_tests ${CMAKE_CURRENT_SOURCE_DIR}/filecmds_test.cpp)
target_link_libraries(filecmds_tests PRIVATE rova_filecmds)
