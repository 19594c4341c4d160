# platform_common: the code every backend shares, so that results agree: the
# loaders, the mixer, reading ahead, the log, formatting, MT19937, sine and
# cosine, the pacer, the controller map, the settings file, the language and
# a file handed over as bytes, and the board's client with its JSON.
add_library(platform_common STATIC
  ${CMAKE_CURRENT_LIST_DIR}/board_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dropped_bytes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_preload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_pacer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gamepad_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/random_mt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_mixer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_ogg_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trig_tables.cpp)
target_include_directories(platform_common PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(platform_common PUBLIC platform_api PkgConfig::PNG PkgConfig::VORBIS Threads::Threads)
