// The images and tracks the game loads from its working directory, named once
// for the game, its tests and the tool that writes the default assets.
#pragma once

constexpr const char *imageFolder = "画像";
constexpr const char *bulletImageFile = "画像/弾00.png";
constexpr const char *playerImageFile = "画像/player.png";
constexpr const char *trapImageFile = "画像/trap.png";

constexpr const char *titleMusicFile = "ヴェルモ  アコースティック42.ogg";
constexpr const char *normalMusicFile = "ヴェルモ  フィールド02.ogg";
constexpr const char *hardMusicFile = "ヴェルモ 旧ゲーム音楽 ダンジョン22.ogg";
constexpr const char *extremeMusicFile = "ヴェルモ 旧ゲーム音楽 ラストボス04.ogg";
