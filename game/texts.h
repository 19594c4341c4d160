// The game's own texts: what it draws and shows, in Japanese as it always
// has, each with its English. The game draws these very arrays and hands the
// table to the platform at start-up (SetGameTexts), which knows a text by its
// address, never by its characters, and shows it in the player's language.
// The title's texts and those that are English already stay as they are.
#pragma once

#include "platform.h"

// Inline, so that every unit sees one array at one address; and visible, so
// that the compiler checks the question as the format it is drawn with.
inline constexpr char eraseQuestion[] = "データを消しますか？\n消す場合はY,消さない場合はN\nを押してください。";
inline constexpr char replayMark[] = "リプレイ";
inline constexpr char unreadableReplayMessage[] = "このリプレイは読めません。";
inline constexpr char mismatchedReplayMessage[] = "このリプレイはゲームと合わなくなりました。";

inline constexpr GameText gameTexts[] = {
    {eraseQuestion, "Erase the data?\nPress Y to erase it,\nor N to keep it."},
    {replayMark, "REPLAY"},
    {unreadableReplayMessage, "This replay cannot be read."},
    {mismatchedReplayMessage, "This replay no longer matches the game."},
};
constexpr int gameTextCount = sizeof gameTexts / sizeof gameTexts[0];
