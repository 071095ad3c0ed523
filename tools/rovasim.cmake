add_library(rovasim_frame ${CMAKE_CURRENT_SOURCE_DIR}/rovasim_frame.cpp)
target_include_directories(rovasim_frame PUBLIC ${CMAKE_SOURCE_DIR})

add_library(rovasim_session ${CMAKE_CURRENT_SOURCE_DIR}/rovasim_session.cpp)
target_link_libraries(rovasim_session PUBLIC rovasim_frame rova_serial)

add_executable(rovasim ${CMAKE_CURRENT_SOURCE_DIR}/rovasim.cpp)
target_link_libraries(rovasim PRIVATE rovasim_session)

# Starts rovasim on a free port for tests and benchmarks.
add_library(rovasim_process ${CMAKE_CURRENT_SOURCE_DIR}/rovasim_process.cpp)
target_include_directories(rovasim_process PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(rovasim_process PRIVATE ROVASIM_PATH="$<TARGET_FILE:rovasim>")
add_dependencies(rovasim_process rovasim)
install(TARGETS rovasim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
