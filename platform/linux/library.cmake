# platform_linux: the part of system.h that only Linux has: the pacer's sleeps
# (clock_nanosleep, the timer slack) and the machine (/dev/dri, the affinity
# mask). Linked after platform_posix.
add_library(platform_linux STATIC
  ${CMAKE_CURRENT_LIST_DIR}/linux_machine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux_timer.cpp)
target_link_libraries(platform_linux PRIVATE platform_api)
