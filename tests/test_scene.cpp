// Scene control: the title menu, starting an attempt, the result screen and
// the erase question, with their same-frame key combinations.
#include "game_fixture.h"
#include "records.h"
#include "scene.h"
#include "screens.h"

namespace {

using SceneTest = HeadlessGame;

// Counts only the play calls whose handle is the given sound, so a play of another track in the
// same frames does not add to the result. Each comparison adds 0 or 1.
int CountPlays(const std::vector<HeadlessCall> &calls, int sound) {
    int count = 0;
    for (const HeadlessCall &call : calls) count += call.kind == HEADLESS_PLAY && call.handle == sound;
    return count;
}

}  // namespace

// Both ends wrap: Down from Extreme gives Normal and Up from Normal gives Extreme. Up and Down
// pressed together cancel out, and Left and Right change nothing. No key combination here may
// leave the title.
TEST_F(SceneTest, UpAndDownStepTheDifficultyRoundTheMenu) {
    struct Case {
        int from;
        std::initializer_list<int> keys;
        int to;
    } cases[] = {
        {DIFFICULTY_NORMAL, {KEY_DOWN}, DIFFICULTY_HARD},
        {DIFFICULTY_HARD, {KEY_DOWN}, DIFFICULTY_EXTREME},
        {DIFFICULTY_EXTREME, {KEY_DOWN}, DIFFICULTY_NORMAL},
        {DIFFICULTY_NORMAL, {KEY_UP}, DIFFICULTY_EXTREME},
        {DIFFICULTY_HARD, {KEY_UP}, DIFFICULTY_NORMAL},
        {DIFFICULTY_EXTREME, {KEY_UP}, DIFFICULTY_HARD},
        {DIFFICULTY_HARD, {KEY_UP, KEY_DOWN}, DIFFICULTY_HARD},
        {DIFFICULTY_EXTREME, {KEY_LEFT, KEY_RIGHT}, DIFFICULTY_EXTREME},
    };
    Start();
    for (const Case &c : cases) {
        // Set directly rather than by key presses, so each case stands alone and a failure in one
        // does not shift the start of the next.
        difficulty = c.from;
        Press(c.keys);
        Pass();
        EXPECT_EQ(difficulty, c.to) << "from " << c.from;
        EXPECT_EQ(cursorY, difficultySettings[c.to].arrowY);
        EXPECT_EQ(scene, SCENE_TITLE);
        Pass();  // let go, so that the next case is a fresh press
    }
}

TEST_F(SceneTest, HoldingDownMovesTheArrowOnce) {
    Start();
    // Down stays held for all 30 passes. If each pass moved the arrow, 30 steps round three
    // difficulties would end on Normal again, so ending on Hard shows that the hold counted as one
    // press.
    HoldHeadlessKey(1, 30, KEY_DOWN);
    Pass(30);
    EXPECT_EQ(difficulty, DIFFICULTY_HARD);
    EXPECT_EQ(cursorY, 300);
}

TEST_F(SceneTest, TitleKeysChooseTheNextScene) {
    struct Case {
        std::initializer_list<int> keys;
        int scene;
    } cases[] = {
        {{KEY_RETURN}, SCENE_PLAY},
        {{KEY_A}, SCENE_ERASE},
        {{KEY_A, KEY_RETURN}, SCENE_PLAY},  // Return wins over A
        {{KEY_KEYPADENTER}, SCENE_TITLE},              // keypad Enter does not start an attempt
        {{KEY_Y}, SCENE_TITLE},
    };
    for (const Case &c : cases) {
        // Return and A leave the title, so every case gets a game of its own, started here and
        // ended at the bottom of the loop.
        ResetHeadless();
        Start();
        Pass(3);
        Press(c.keys);
        Pass();
        EXPECT_EQ(scene, c.scene);
        EndGame();
    }
}

TEST_F(SceneTest, ReturnStartsAnAttemptDrawnInTheSameFrame) {
    Start();
    Pass(5);
    player.x = 100;  // the title puts the attempt back to its start every frame
    frameCount = 77;
    // Drops the title's own play and text calls from the first five passes, so that the exact
    // counts below cover the Return frame alone.
    ClearHeadlessCalls();
    Press({KEY_RETURN});
    Pass();
    EXPECT_EQ(scene, SCENE_PLAY);
    EXPECT_EQ(frameCount, 0);
    EXPECT_EQ(player.x, 320);
    EXPECT_EQ(musicFrame, 1);  // set to 0, then counted by the play screen's drawing
    std::vector<HeadlessCall> stops = CallsOf(HEADLESS_STOP);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].handle, titleMusic);
    EXPECT_EQ(CountPlays(GetHeadlessCalls(), normalMusic), 1);
    std::vector<HeadlessCall> texts = CallsOf(HEADLESS_TEXT);
    // A single text means that the title's lines are not drawn in this frame, only the play
    // screen's counter.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "count=0\n");
    Pass();
    EXPECT_EQ(frameCount, 1);  // the first simulated frame is the next one
}

TEST_F(SceneTest, ResetPlayPutsTheAttemptToItsStart) {
    Start();
    // Moves every bullet off its start position but carries its own graph over, since only the
    // motion values are under test.
    for (Bullet &bullet : bullets) bullet = Bullet{bullet.graph, -5, 9, 4, 2.0};
    player.x = 7;
    trap.x = 620;
    frameCount = 300;
    ResetPlay();
    // One row for each bullet, in array order: x, y and angle. The speed is 2.0 for all eight and
    // is checked apart.
    const double expected[8][3] = {{480, 240, 1.0}, {50, 240, 0.5}, {50, 240, 0.5}, {50, 240, 0.5},
                                   {400, 400, 5.8}, {0, 0, 6.2},    {640, 0, 3.6},  {640, 480, 2.3}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bullets[i].x, expected[i][0]);
        EXPECT_EQ(bullets[i].y, expected[i][1]);
        EXPECT_EQ(bullets[i].angle, expected[i][2]);
        EXPECT_EQ(bullets[i].speed, 2.0);
    }
    EXPECT_EQ(player.x, 320);
    EXPECT_EQ(player.y, 240);
    EXPECT_EQ(frameCount, 0);
    EXPECT_EQ(trap.x, 620);  // the trap is left where it was
}

TEST_F(SceneTest, TitleTrackRestartsEvery9240Frames) {
    Start();
    // The first pass plays the track at count 0, so count 9240 is reached in pass 9241. One pass
    // fewer would show a single play.
    Pass(9241);
    EXPECT_EQ(CountPlays(GetHeadlessCalls(), titleMusic), 2);
    std::vector<HeadlessCall> plays = CallsOf(HEADLESS_PLAY);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].pass, 1);
    EXPECT_EQ(plays[1].pass, 9241);
}

TEST_F(SceneTest, EachDifficultysTrackRestartsAtItsPeriod) {
    Start();
    // DrawPlay is called directly below, without Pass, so no simulation or key handling touches
    // musicFrame between setting it and checking it.
    scene = SCENE_PLAY;
    for (int d = 0; d < difficultyCount; ++d) {
        difficulty = d;
        const int32_t period = difficultySettings[d].musicPeriod;
        // Both sides of each restart are tried. With the period 7080, the track plays at 0, 7080
        // and 14160, but not at 1, 7079 or 7081.
        for (int32_t at : {0, 1, period - 1, period, period + 1, 2 * period}) {
            ClearHeadlessCalls();
            musicFrame = at;
            DrawPlay();
            bool restarts = at % period == 0;
            EXPECT_EQ(CountPlays(GetHeadlessCalls(), *difficultySettings[d].music), restarts ? 1 : 0)
                << "difficulty " << d << " at " << at;
            EXPECT_EQ(musicFrame, at + 1);
        }
    }
    // The loop takes its periods from the same table as the game, so it would pass with any value
    // there. These lines pin the actual numbers.
    EXPECT_EQ(difficultySettings[0].musicPeriod, 7080);
    EXPECT_EQ(difficultySettings[1].musicPeriod, 4620);
    EXPECT_EQ(difficultySettings[2].musicPeriod, 5880);
}

TEST_F(SceneTest, ResultScreenReturnsToTheTitleWhoseTrackStartsAtOnce) {
    Start();
    scene = SCENE_RESULT;
    musicFrame = 0;
    frameCount = 185;
    Pass(3);
    EXPECT_EQ(scene, SCENE_RESULT);
    std::vector<HeadlessCall> texts = CallsOf(HEADLESS_TEXT);
    // One text for each of the three passes. The count of 3 it shows comes from the frameCount of
    // 185 set above.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].x, 180);
    EXPECT_EQ(texts[0].y, 180);
    EXPECT_EQ(texts[0].text, "count=3\nPress Enter Key\nbest record=0");
    ClearHeadlessCalls();
    Press({KEY_RETURN});
    Pass();
    EXPECT_EQ(scene, SCENE_TITLE);
    EXPECT_TRUE(CallsOf(HEADLESS_PLAY).empty());  // the title draws from the next frame on
    Pass();
    // The title track plays only when musicFrame stands at a multiple of its period, so the
    // counter has to be at such a point when the title first draws.
    EXPECT_EQ(CountPlays(GetHeadlessCalls(), titleMusic), 1);
}

// Y wins when pressed together with N. Return, or no key at all, leaves the question open and the
// records untouched.
TEST_F(SceneTest, EraseQuestionAnswers) {
    struct Case {
        std::initializer_list<int> keys;
        bool erased;
        int scene;
    } cases[] = {
        {{KEY_Y}, true, SCENE_TITLE},
        {{KEY_N}, false, SCENE_TITLE},
        {{KEY_Y, KEY_N}, true, SCENE_TITLE},
        {{KEY_RETURN}, false, SCENE_ERASE},
        {{}, false, SCENE_ERASE},
    };
    for (const Case &c : cases) {
        ResetHeadless();
        Start();
        // A record of 500 in every file makes the two outcomes distinct: an erased record reads
        // back as 0, a kept one as 500.
        for (const char *name : {"セーブデータ1.dat", "セーブデータ2.dat", "セーブデータ3.dat"})
            ASSERT_TRUE(WriteRecordFile(name, 500));
        // Lets the title run first, so that its track has been started before A opens the
        // question.
        Pass(2);
        ClearHeadlessCalls();
        Press({KEY_A});
        Pass();
        EXPECT_EQ(scene, SCENE_ERASE);
        EXPECT_TRUE(CallsOf(HEADLESS_TEXT).empty());  // the frame that opens it shows nothing
        ClearHeadlessCalls();
        Pass();  // the question is drawn from the next frame on
        std::vector<HeadlessCall> texts = CallsOf(HEADLESS_TEXT);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "データを消しますか？\n消す場合はY,消さない場合はN\nを押してください。");
        EXPECT_EQ(texts[0].x, 0);
        EXPECT_EQ(texts[0].y, 200);
        EXPECT_EQ(CallsOf(HEADLESS_STOP).size(), 1u);  // the title track is silent here
        // The counter stays at 0 while the question is up, which is what lets the title track
        // begin from the top afterwards.
        EXPECT_EQ(musicFrame, 0);
        ClearHeadlessCalls();
        Press(c.keys);
        Pass();
        EXPECT_EQ(scene, c.scene);
        int32_t expected = c.erased ? 0 : 500;
        for (const char *name : {"セーブデータ1.dat", "セーブデータ2.dat", "セーブデータ3.dat"})
            EXPECT_EQ(ReadRecordFile(name), expected) << name;
        if (c.scene == SCENE_TITLE) {
            // That frame shows the question and the title together, and the
            // title track starts again from the top at once.
            EXPECT_EQ(CallsOf(HEADLESS_TEXT).size(), 6u);
            // Drops the answering frame's calls, so the play counted next must come from the pass
            // after it.
            ClearHeadlessCalls();
            Pass();
            EXPECT_EQ(CountPlays(GetHeadlessCalls(), titleMusic), 1);
        }
        EndGame();
    }
}
