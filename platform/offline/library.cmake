# platform_offline: system.h's network for the console tools, which never
# network: every request refused at once. Linked into platform_tool_system.
add_library(platform_offline STATIC ${CMAKE_CURRENT_LIST_DIR}/offline_network.cpp)
target_link_libraries(platform_offline PRIVATE platform_api)
