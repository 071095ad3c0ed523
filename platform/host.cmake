target_sources(rova_platform PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/dirlist.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/heap.cpp
)
