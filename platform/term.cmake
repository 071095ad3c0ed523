# The real terminal: presenter, key translation and signals over ncursesw.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ROVA_NCURSESW REQUIRED IMPORTED_TARGET ncursesw)

add_library(rova_terminal
  ${CMAKE_CURRENT_LIST_DIR}/keymap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_caps.cpp
)
target_include_directories(rova_terminal PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(rova_terminal PUBLIC rova_platform PRIVATE PkgConfig::ROVA_NCURSESW)
