// The player's language for the game's texts (the table the game hands over
// with SetGameTexts: the erase question, the replay's mark and messages) and
// the settings overlay. Japanese is the game as it always was; English gives
// each of those texts in English. The title, the menu and the texts that are
// English already stay as they are.
#pragma once

enum Language {
    LANGUAGE_JAPANESE,
    LANGUAGE_ENGLISH,
};

void SetLanguage(Language language);
Language CurrentLanguage();

// Whether text is one of the game's texts: the table's own pointer, found by
// its address and never by its characters.
bool IsGameText(const char *text);
// text in the player's language when it is one of the game's texts;
// otherwise text itself.
const char *InLanguage(const char *text);
// The one of two texts, Japanese and English, for the player's language.
const char *Pick(const char *japanese, const char *english);
