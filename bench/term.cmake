add_executable(term_bench ${CMAKE_CURRENT_LIST_DIR}/term_bench.cpp)
find_package(Threads REQUIRED)
target_link_libraries(term_bench PRIVATE rova_terminal util Threads::Threads)
