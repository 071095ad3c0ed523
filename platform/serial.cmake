add_library(rova_serial
  ${CMAKE_CURRENT_SOURCE_DIR}/serial.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/serial_memory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/serial_device.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/rfc2217.cpp
)
target_include_directories(rova_serial PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(rova_serial PUBLIC rova_platform)
