# platform_browser: system.h in a page: its files in IndexedDB (with
# browser_storage.js, linked into the page), Web Locks, performance.now(), the
# network on fetch (browser_network.js), crypto.getRandomValues, no threads;
# and the pictures as the page's build decoded them ahead (image_loader.h's
# format unit: the page carries no PNG decoder).
add_library(platform_browser STATIC
  ${CMAKE_CURRENT_LIST_DIR}/browser_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_machine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_network.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_pictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browser_random.cpp)
target_include_directories(platform_browser PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../common)
target_link_libraries(platform_browser PUBLIC platform_api PRIVATE platform_system_common)
set(PLATFORM_BROWSER_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/browser_storage.js ${CMAKE_CURRENT_LIST_DIR}/browser_network.js)
