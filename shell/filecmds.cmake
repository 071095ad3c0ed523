add_library(rova_filecmds ${CMAKE_CURRENT_SOURCE_DIR}/filecmds.cpp)
target_link_libraries(rova_filecmds PUBLIC rova_editor rova_settings rova_ui rova_platform)
