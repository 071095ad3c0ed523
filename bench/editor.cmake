add_executable(editor_bench ${CMAKE_CURRENT_SOURCE_DIR}/editor_bench.cpp)
target_link_libraries(editor_bench PRIVATE rova_editor)
