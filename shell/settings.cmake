add_library(rova_settings settings.cpp)
target_link_libraries(rova_settings PUBLIC rova_platform)
