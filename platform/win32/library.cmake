# platform_win32: system.h on Win32 calls (the lock also brings a running
# copy's window forward; the random source is BCryptGenRandom), the game's
# folder, and win32_text.h, which the Win32 units of this layer and of the SDL
# backend share.
add_library(platform_win32 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/win32_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_machine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_random.cpp
  ${CMAKE_CURRENT_LIST_DIR}/win32_text.cpp)
target_include_directories(platform_win32 PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_win32 PUBLIC platform_api winmm shell32 user32 advapi32 bcrypt PRIVATE platform_system_common)
target_compile_definitions(platform_win32 PRIVATE MIRUKARO_VERSION="${MIRUKARO_VERSION}")
