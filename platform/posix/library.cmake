# platform_posix: system.h on what every POSIX system has: files, the
# single-copy lock, the monotonic clock, the process, the random source. A POSIX system takes it
# with a library of its own for the rest (platform/linux/ on Linux); the
# browser's replay tool takes it alone, for node's real file system.
add_library(platform_posix STATIC
  ${CMAKE_CURRENT_LIST_DIR}/posix_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_lock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/posix_random.cpp)
target_link_libraries(platform_posix PRIVATE platform_system_common)
