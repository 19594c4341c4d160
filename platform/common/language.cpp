#include "language.h"

#include <cstring>

namespace {

Language current = LANGUAGE_JAPANESE;

// The game's own Japanese texts, as it draws or shows them, and their English.
const struct {
    const char *japanese;
    const char *english;
} gameTexts[] = {
    {"データを消しますか？\n消す場合はY,消さない場合はN\nを押してください。",
     "Erase the data?\nPress Y to erase it,\nor N to keep it."},
    {"リプレイ", "REPLAY"},
    {"このリプレイは読めません。", "This replay cannot be read."},
    {"このリプレイはゲームと合わなくなりました。", "This replay no longer matches the game."},
};

}  // namespace

void SetLanguage(Language language) { current = language; }

Language CurrentLanguage() { return current; }

const char *InLanguage(const char *text) {
    if (current != LANGUAGE_ENGLISH || !text) return text;
    for (const auto &pair : gameTexts)
        if (std::strcmp(text, pair.japanese) == 0) return pair.english;
    return text;
}

const char *Pick(const char *japanese, const char *english) {
    return current == LANGUAGE_ENGLISH ? english : japanese;
}
