add_library(rova_shell
  ${CMAKE_CURRENT_SOURCE_DIR}/app.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/compile_window.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mainloop.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/mouse.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/startup.cpp
)
target_link_libraries(rova_shell PUBLIC rova_settings rova_filecmds rova_codeedit rova_ui rova_compiler rova_editor rova_link rova_platform)

add_executable(rova ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(rova PRIVATE rova_shell rova_terminal)
install(TARGETS rova RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
