# game: the game's own code. It sees platform/include alone; the backend and
# the system it calls are chosen by what a program links.
add_library(game STATIC
  ${CMAKE_CURRENT_LIST_DIR}/game_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/play.cpp
  ${CMAKE_CURRENT_LIST_DIR}/records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replay_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/replays.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screens.cpp)
target_include_directories(game PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(game PUBLIC platform_api)
