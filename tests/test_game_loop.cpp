// Start-up, the frame loop and the title screen.
#include <algorithm>
#include <set>

#include "platform.h"

#include "game_fixture.h"

namespace {

using GameLoopTest = HeadlessGame;

}  // namespace

TEST_F(GameLoopTest, StartUpConfiguresInitialisesAndLoadsInOrder) {
    WriteGameAssets();
    ASSERT_EQ(StartGame(), 0);
    const std::vector<HeadlessCall> &calls = GetHeadlessCalls();
    ASSERT_EQ(calls.size(), 33u);
    EXPECT_EQ(calls[0].kind, HEADLESS_SET_TITLE);
    EXPECT_EQ(calls[0].text, "ゲーム");
    EXPECT_EQ(calls[1].kind, HEADLESS_WINDOW_MODE);
    EXPECT_TRUE(calls[1].enabled);
    EXPECT_EQ(calls[2].kind, HEADLESS_SCREEN_MODE);
    EXPECT_EQ(std::vector<int>({calls[2].width, calls[2].height, calls[2].colourBits, calls[2].refreshRate}),
              std::vector<int>({620, 480, 32, 60}));
    EXPECT_EQ(calls[3].kind, HEADLESS_RESIZABLE);
    // Calls 4 to 15 name files and texts ahead; see the next test.
    EXPECT_EQ(calls[16].kind, HEADLESS_INIT);
    std::set<int> bulletHandles;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(calls[17 + i].kind, HEADLESS_LOAD_IMAGE);
        EXPECT_EQ(calls[17 + i].text, "画像/弾00.png");
        EXPECT_EQ(bullets[i].graph, calls[17 + i].handle);
        bulletHandles.insert(bullets[i].graph);
    }
    EXPECT_EQ(bulletHandles.size(), 8u);  // eight separate handles of one picture
    EXPECT_EQ(calls[25].text, "画像/player.png");
    EXPECT_EQ(calls[26].text, "画像/trap.png");
    const char *tracks[] = {"ヴェルモ  アコースティック42.ogg", "ヴェルモ  フィールド02.ogg",
                            "ヴェルモ 旧ゲーム音楽 ダンジョン22.ogg", "ヴェルモ 旧ゲーム音楽 ラストボス04.ogg"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[27 + i].kind, HEADLESS_LOAD_SOUND);
        EXPECT_EQ(calls[27 + i].text, tracks[i]);
        EXPECT_GE(calls[27 + i].handle, 0);
    }
    EXPECT_EQ(titleMusic, calls[27].handle);
    EXPECT_EQ(extremeMusic, calls[30].handle);
    EXPECT_EQ(calls[31].kind, HEADLESS_DRAW_TARGET);
    // The texts' size is the one the title leaves, before the title is drawn.
    EXPECT_EQ(calls[32].kind, HEADLESS_FONT_SIZE);
    EXPECT_EQ(calls[32].fontSize, 40);
    EXPECT_EQ(scene, SCENE_TITLE);
}

// What is named ahead of InitPlatform is what the start then loads and the
// title then draws: each file once, each title text at its size.
TEST_F(GameLoopTest, StartUpNamesAheadEveryFileItLoadsAndEveryTextTheTitleDraws) {
    WriteGameAssets();
    ASSERT_EQ(StartGame(), 0);
    std::vector<std::string> preloaded[3], loaded[2];
    bool initialised = false;
    for (const HeadlessCall &call : GetHeadlessCalls()) {
        if (call.kind == HEADLESS_INIT) initialised = true;
        if (call.kind == HEADLESS_PRELOAD_IMAGE || call.kind == HEADLESS_PRELOAD_SOUND ||
            call.kind == HEADLESS_PRELOAD_TEXT) {
            EXPECT_FALSE(initialised) << call.text << " named after InitPlatform";
            int which = call.kind == HEADLESS_PRELOAD_IMAGE ? 0 : call.kind == HEADLESS_PRELOAD_SOUND ? 1 : 2;
            preloaded[which].push_back(which == 2 ? std::to_string(call.fontSize) + " " + call.text : call.text);
        }
        if (call.kind == HEADLESS_LOAD_IMAGE || call.kind == HEADLESS_LOAD_SOUND) {
            std::vector<std::string> &list = loaded[call.kind == HEADLESS_LOAD_IMAGE ? 0 : 1];
            if (std::find(list.begin(), list.end(), call.text) == list.end()) list.push_back(call.text);
        }
    }
    EXPECT_EQ(preloaded[0], loaded[0]);
    EXPECT_EQ(preloaded[1], loaded[1]);
    ClearHeadlessCalls();
    Pass();
    std::vector<std::string> drawn;
    for (const HeadlessCall &text : CallsOf(HEADLESS_TEXT))
        drawn.push_back(std::to_string(text.fontSize) + " " + text.text);
    EXPECT_EQ(preloaded[2], drawn);
}

TEST_F(GameLoopTest, StartUpFailsWithMinusOneWhenThePlatformCannotStart) {
    WriteGameAssets();
    SetHeadlessInitFails(true);
    EXPECT_EQ(RunGame(), -1);
    EXPECT_TRUE(CallsOf(HEADLESS_LOAD_IMAGE).empty());
    EXPECT_TRUE(CallsOf(HEADLESS_END).empty());  // the platform is not ended after a failed start
}

TEST_F(GameLoopTest, TheLoopEndsWithZeroWhenThePumpSaysSo) {
    WriteGameAssets();
    SetHeadlessPassLimit(5);
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(GetHeadlessPass(), 6);
    EXPECT_EQ(CallsOf(HEADLESS_END).size(), 1u);
}

TEST_F(GameLoopTest, KeyCountersCountHeldPassesAndResetOnRelease) {
    Start();
    HoldHeadlessKey(2, 4, KEY_LEFT);
    HoldHeadlessKey(6, 6, KEY_LEFT);
    HoldHeadlessKey(3, 3, KEY_F11);
    const int expectedLeft[] = {0, 1, 2, 3, 0, 1, 0};
    const int expectedOther[] = {0, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) {
        Pass();
        EXPECT_EQ(keyFrames[KEY_LEFT], expectedLeft[i]) << "pass " << i + 1;
        EXPECT_EQ(keyFrames[KEY_F11], expectedOther[i]) << "pass " << i + 1;
    }
}

TEST_F(GameLoopTest, TitleDrawsItsTextsWhereAndAtTheSizeItShould) {
    Start();
    Pass();
    std::vector<HeadlessCall> texts = CallsOf(HEADLESS_TEXT);
    struct Expected {
        int x, y, size;
        const char *text;
    } expected[] = {{110, 50, 64, "ミルカロ"}, {50, 200, 40, "Normal"}, {50, 300, 40, "Hard"},
                    {50, 400, 40, "Extreme"}, {15, 200, 40, "⇒"}};
    ASSERT_EQ(texts.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(texts[i].x, expected[i].x);
        EXPECT_EQ(texts[i].y, expected[i].y);
        EXPECT_EQ(texts[i].fontSize, expected[i].size) << expected[i].text;
        EXPECT_EQ(texts[i].text, expected[i].text);
        EXPECT_EQ(texts[i].colour, 0xFFFFFFFFu);
    }
    EXPECT_EQ(GetFontSize(), 40);  // left at 40 for every other text of the game
}

TEST_F(GameLoopTest, TheArrowFollowsTheChosenDifficulty) {
    Start();
    Press({KEY_DOWN});
    Pass();
    ClearHeadlessCalls();
    Pass();
    std::vector<HeadlessCall> texts = CallsOf(HEADLESS_TEXT);
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[4].y, 300);
}

TEST_F(GameLoopTest, WithoutAssetsTheTitleStillRuns) {
    Start(false);
    for (const Bullet &bullet : bullets) EXPECT_EQ(bullet.graph, -1);
    EXPECT_EQ(player.graph, -1);
    EXPECT_EQ(titleMusic, -1);
    Pass(3);
    EXPECT_EQ(CallsOf(HEADLESS_TEXT).size(), 15u);
    EXPECT_TRUE(CallsOf(HEADLESS_PLAY).empty());

    // Each failure is in the log: UTF-16LE with a byte-order mark.
    EndGame();
    std::vector<unsigned char> log = ReadBytes("Log.txt");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], 0xFF);
    EXPECT_EQ(log[1], 0xFE);
    std::string utf16;
    for (char c : std::string("player.png")) utf16 += std::string{c, '\0'};
    EXPECT_NE(std::string(log.begin(), log.end()).find(utf16), std::string::npos);
    const unsigned char gazou[] = {0x3B, 0x75, 0xCF, 0x50};  // 画像
    EXPECT_NE(std::search(log.begin(), log.end(), gazou, gazou + 4), log.end());
}
