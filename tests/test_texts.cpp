// The game's texts: each one it draws or shows in Japanese is an entry of its
// table, drawn from the table itself, so that it appears in English where the
// player chose English.
#include <algorithm>
#include <set>

#include "game_fixture.h"
#include "language.h"
#include "replay_file.h"
#include "replays.h"
#include "texts.h"

namespace {

struct TextTest : HeadlessGame {
    void TearDown() override {
        SetLanguage(LANGUAGE_JAPANESE);
        HeadlessGame::TearDown();
    }
    // A replay whose only check can never match: it stops at its first pass.
    void WriteMismatchedReplay(const char *path) {
        static uint8_t keyBytes[4];
        static uint64_t checks[1] = {0};
        ReplayAttempt attempt;
        attempt.passes = 1;
        attempt.keyBytes = keyBytes;
        WriteKeyRun(0, 1, keyBytes, sizeof keyBytes, attempt.keyLength);
        attempt.checks = checks;
        attempt.checkCount = 1;
        std::vector<unsigned char> bytes(256);
        bytes.resize(EncodeReplay(attempt, bytes.data(), bytes.size()));
        WriteBytes(path, bytes);
    }
    // Every screen and every message: the title, the erase question, an
    // attempt and its result, its replay watched with the mark, W where there
    // is no replay, a replay that cannot be read and one that no longer
    // matches. The texts drawn and shown; in strays those drawn that are no
    // entry of the table, and those shown over the picture that the platform
    // did not know for one of the game's texts by their address.
    std::set<std::string> ShowEveryText(std::set<std::string> &strays) {
        Start();
        Pass();
        Press({KEY_A});
        Pass(2);
        Press({KEY_N});
        Pass();
        Press({KEY_RETURN});
        for (int i = 0; i < 5000 && scene != SCENE_RESULT; ++i) Pass();
        EXPECT_EQ(scene, SCENE_RESULT) << "standing still on Normal never ended";
        Pass();
        Press({KEY_RETURN});
        Pass();
        Press({KEY_W});
        Pass(2);
        Press({KEY_ESCAPE});
        Pass();
        Press({KEY_DOWN});
        Pass();
        Press({KEY_W});
        Pass();
        std::string why;
        WatchReplayFile("missing.mkr", why);
        Pass();
        WriteMismatchedReplay("changed.mkr");
        EXPECT_TRUE(WatchReplayFile("changed.mkr", why)) << why;
        Pass(3);
        std::set<std::string> shown, table;
        for (const GameText &text : gameTexts) table.insert(CurrentLanguage() == LANGUAGE_ENGLISH ? text.english : text.japanese);
        for (const HeadlessCall &call : GetHeadlessCalls()) {
            bool overlay = call.kind == HEADLESS_OVERLAY_MARK || call.kind == HEADLESS_OVERLAY_MESSAGE;
            if ((call.kind != HEADLESS_TEXT && !overlay) || call.text.empty()) continue;
            shown.insert(call.text);
            if (overlay ? !call.gameText : !table.count(call.text)) strays.insert(call.text);
        }
        return shown;
    }
};

bool IsAscii(const std::string &text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

TEST_F(TextTest, EveryJapaneseTextTheGameShowsIsInItsTableAndShownInEnglishToo) {
    // The title's name and its arrow stay as they are in every language.
    const std::set<std::string> staying = {"ミルカロ", "⇒"};
    for (Language language : {LANGUAGE_JAPANESE, LANGUAGE_ENGLISH}) {
        ResetHeadless();
        SetLanguage(language);
        std::set<std::string> strays;
        std::set<std::string> shown = ShowEveryText(strays);
        // The messages that name something, each written into the table's
        // pair of arrays as it was shown.
        const bool english = language == LANGUAGE_ENGLISH;
        for (const char *named : {english ? "There is no replay of Hard yet." : "Hardのリプレイはまだありません。",
                                  english ? "Replay missing.mkr: no such file." : "リプレイ「missing.mkr」は見つかりません。"})
            EXPECT_EQ(shown.count(named), 1u) << named;
        std::set<std::string> table;
        for (const GameText &text : gameTexts) table.insert(english ? text.english : text.japanese);
        for (const std::string &text : shown) {
            if (IsAscii(text) || staying.count(text)) continue;
            EXPECT_TRUE(!english && !strays.count(text))
                << "\"" << text << "\" is shown but is no entry of the game's texts, or not that entry itself";
        }
        for (const std::string &text : table) EXPECT_TRUE(shown.count(text)) << "\"" << text << "\" was never shown";
        EndGame();
    }
}

// The English is drawn as the format the Japanese is; the formats and reasons
// of the named messages likewise.
TEST(TextTable, EachEnglishHasTheConversionsOfItsJapanese) {
    std::vector<GameText> texts(std::begin(gameTexts), std::end(gameTexts));
    texts.insert(texts.end(), {noBestReplayFormat, unreadableReplayFormat, unnamedReplayFormat});
    texts.insert(texts.end(), std::begin(replayProblemTexts), std::end(replayProblemTexts));
    for (const GameText &text : texts) {
        std::string japanese = text.japanese, english = text.english;
        EXPECT_EQ(std::count(english.begin(), english.end(), '%'), std::count(japanese.begin(), japanese.end(), '%'))
            << english;
    }
}
