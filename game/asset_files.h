// The images the game loads from its working directory, named once for the
// game, its tests and the tool that writes the default assets. The tracks are
// named with their difficulties, in game_state.h.
#pragma once

constexpr const char *imageFolder = "画像";
constexpr const char *bulletImageFile = "画像/弾00.png";
constexpr const char *playerImageFile = "画像/player.png";
constexpr const char *trapImageFile = "画像/trap.png";

