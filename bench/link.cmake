add_executable(link_bench ${CMAKE_CURRENT_SOURCE_DIR}/link_bench.cpp)
target_link_libraries(link_bench PRIVATE rova_link rovasim_process)
add_dependencies(link_bench rovasim)
