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
inline constexpr char mismatchedReplayMessage[] = "このリプレイはゲームと合わなくなりました。";

// A message that names a file or a difficulty is written, when it is shown,
// into this pair of arrays, in Japanese and in English, from the formats and
// reasons below; the pair is a row of the table like any other text.
constexpr int namedMessageBytes = 512;
inline char namedMessage[namedMessageBytes];
inline char namedMessageInEnglish[namedMessageBytes];

// W on the title when the chosen difficulty has no best replay: its label.
inline constexpr GameText noBestReplayFormat = {"%sのリプレイはまだありません。", "There is no replay of %s yet."};
// A replay that cannot be watched: its file's name (cut to a few letters, so
// that the message fits the window's width), and why.
inline constexpr GameText unreadableReplayFormat = {"リプレイ「%s」は%s。", "Replay %s: %s."};
// The same for a replay handed over without a file (a page's link): why.
inline constexpr GameText unnamedReplayFormat = {"このリプレイは%s。", "This replay: %s."};

// Why a replay cannot be watched, as a player is told it (the log has the
// reader's or the system's own words).
enum ReplayProblem : int {
    REPLAY_PROBLEM_MISSING,
    REPLAY_PROBLEM_NOT_A_FILE,
    REPLAY_PROBLEM_NOT_ALLOWED,
    REPLAY_PROBLEM_READ_FAILED,
    REPLAY_PROBLEM_TOO_LARGE,
    REPLAY_PROBLEM_NOT_A_REPLAY,
    REPLAY_PROBLEM_NEWER_FORMAT,
    REPLAY_PROBLEM_OTHER_RULES,
    REPLAY_PROBLEM_DAMAGED,
    replayProblemCount
};
inline constexpr GameText replayProblemTexts[replayProblemCount] = {
    {"見つかりません", "no such file"},
    {"ファイルではありません", "not a file"},
    {"読む権限がありません", "not allowed to read it"},
    {"読み込めませんでした", "could not be read"},
    {"大きすぎます", "too large"},
    {"ミルカロのものではありません", "not a Mirukaro replay"},
    {"新しい版のミルカロのものです", "made by a newer Mirukaro"},
    {"ルールの違うゲームのものです", "made under other rules"},
    {"壊れています", "damaged"},
};

inline constexpr GameText gameTexts[] = {
    {eraseQuestion, "Erase the data?\nPress Y to erase it,\nor N to keep it."},
    {replayMark, "REPLAY"},
    {mismatchedReplayMessage, "This replay no longer matches the game."},
    {namedMessage, namedMessageInEnglish},
};
constexpr int gameTextCount = sizeof gameTexts / sizeof gameTexts[0];
