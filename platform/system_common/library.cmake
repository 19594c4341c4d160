# platform_system_common: what the system layers share: the names of a
# replace's temporary files, a whole file read within its limit, the files a
# tool keeps in memory, the language of a locale's or a browser's tag, the
# network's addresses.
add_library(platform_system_common STATIC
  ${CMAKE_CURRENT_LIST_DIR}/language_tag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_address.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temporary_names.cpp)
target_include_directories(platform_system_common PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_system_common PUBLIC platform_api)
