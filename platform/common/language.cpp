/*
 * Gives texts in the chosen language. The table is borrowed, not copied, so it must outlive its
 * use, and entries match by address: an equal text stored elsewhere comes back unchanged.
 */
#include "language.h"

#include "platform.h"

namespace {

Language current = LANGUAGE_JAPANESE;

// The game's table of its texts, as handed over.
const GameText *gameTexts = nullptr;
int gameTextCount = 0;

const GameText *FindGameText(const char *text) {
    for (int i = 0; i < gameTextCount; ++i)
        if (text && gameTexts[i].japanese == text) return &gameTexts[i];
    return nullptr;
}

}  // namespace

void SetGameTexts(const GameText *texts, int count) {
    gameTexts = texts;
    // A null table counts as empty, whatever count says, so the search never reads through it.
    gameTextCount = texts ? count : 0;
}

void SetLanguage(Language language) { current = language; }

Language CurrentLanguage() { return current; }

bool IsGameText(const char *text) { return FindGameText(text) != nullptr; }

const char *InLanguage(const char *text) {
    const GameText *entry = current == LANGUAGE_ENGLISH ? FindGameText(text) : nullptr;
    return entry ? entry->english : text;
}

const char *Pick(const char *japanese, const char *english) {
    return current == LANGUAGE_ENGLISH ? english : japanese;
}
