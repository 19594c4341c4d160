# platform_png: the picture files as PNG, through libpng (image_loader.h's
# format unit), for every system but a page, whose build decodes its pictures
# ahead (platform/browser/browser_pictures.cpp). Each system's CMake file
# links it into platform_system and platform_tool_system, after
# platform_common, which calls it.
add_library(platform_png STATIC ${CMAKE_CURRENT_LIST_DIR}/png_pictures.cpp)
target_include_directories(platform_png PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../common)
target_link_libraries(platform_png PUBLIC PkgConfig::PNG)
