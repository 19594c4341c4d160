// One frame of an attempt: bullets, re-aims, walls, the player, the trap and hits.
#include <random>

#include "game_fixture.h"
#include "platform.h"
#include "play.h"
#include "random_mt.h"
#include "records.h"
#include "scene.h"

namespace {

// Starts the game and then sets scene straight to SCENE_PLAY, so a test can call UpdatePlay at
// once, with frameCount still 0. Tests that need another difficulty or layout overwrite these
// globals themselves. Each Bullet is rebuilt around its old graph, so only position, angle and
// speed change.
struct PlayTest : HeadlessGame {
    void SetUp() override {
        HeadlessGame::SetUp();
        Start();
        scene = SCENE_PLAY;
        difficulty = DIFFICULTY_HARD;
        // Bullets parked well away from the player and every wall, heading right.
        for (int i = 0; i < bulletCount; ++i) bullets[i] = Bullet{bullets[i].graph, 100.0 + i, 100.0, 0.0, 2.0};
    }
};

}  // namespace

// Results are compared exactly, with no tolerance, so the expected values use the same wall
// constants and the same subtraction as the rules. The rows pin the inclusive edges of the bands
// and, for the left wall, values just outside both edges.
TEST(WallRules, BandsAnglesAndBounds) {
    struct Case {
        double x, y, angle, expected;
    } cases[] = {
        // left band, -1 <= x <= 3
        {-1, 240, wallP, wallN - wallP},
        {3, 240, wallT, wallN - wallT},
        {1, 240, wallH, wallP - wallH},
        {1, 240, 2.0, wallP - 2.0},
        {1, 240, 4.0, wallN - 4.0},
        {-1.0000001, 240, 4.0, 4.0},
        {3.0000001, 240, 4.0, 4.0},
        {1, 240, 0.5, 0.5},  // heading away: left alone
        // right band, 637 <= x <= 641
        {637, 240, wallT, wallN - wallT},
        {641, 240, wallF, wallN - wallF},
        {639, 240, 0.0, wallF},
        {639, 240, wallH, wallF - wallH},
        {639, 240, 3.6, 3.6},
        {639, 240, 2.3, 2.3},
        {636.99999, 240, 0.5, 0.5},
        // top band, -1 <= y <= 3
        {320, -1, 0.0, wallF},
        {320, 3, wallP, wallF - wallP},
        {320, 1, 4.0, 4.0},
        // bottom band, 477 <= y <= 481
        {320, 477, wallP, wallF - wallP},
        {320, 481, wallF, 0.0},
        {320, 479, 1.0, 1.0},
        // corners: the x band decides, with no top or bottom rule
        {1, 1, 0.5, 0.5},
        {639, 479, 5.0, wallN - 5.0},
        {639, 479, 4.0, 4.0},
        {639, 1, 2.0, 2.0},
        // angles beyond every range are left alone
        {1, 240, wallN - wallP, wallN - wallP},
        {639, 240, wallN - wallP, wallN - wallP},
        {320, 240, 1.0, 1.0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ApplyWallRules(c.x, c.y, c.angle), c.expected) << c.x << "," << c.y << " at " << c.angle;
    EXPECT_EQ(wallN - wallP, 6.2831854820251465);
    // A bullet at angle wallP in the left band is turned to wallN - wallP. Because that is more
    // than wallF, no range of either side wall matches it again.
    EXPECT_GT(wallN - wallP, wallF);
}

TEST_F(PlayTest, ARightWallBulletHeadingUpBouncesTwice) {
    // Starts just short of the right band. The first frame adds cos(0.5) * 2, about 1.76, giving x
    // near 638.26; the second adds as much again, near 640.01. Both are within 637 to 641, so the
    // wall rule applies twice in a row.
    bullets[7] = Bullet{bullets[7].graph, 636.5, 240, 0.5, 2.0};
    UpdatePlay();
    EXPECT_EQ(bullets[7].angle, wallF - 0.5);  // still rightwards, now downwards
    UpdatePlay();
    EXPECT_EQ(bullets[7].angle, wallN - (wallF - 0.5));  // leaves leftwards and down
    EXPECT_GE(bullets[7].x, 637);
    EXPECT_LE(bullets[7].x, 641);
}

TEST_F(PlayTest, BulletsMoveByCosineAndMinusSine) {
    bullets[0] = Bullet{bullets[0].graph, 100, 100, 1.0, 2.0};
    UpdatePlay();
    // The expected values go through ComputeCos and ComputeSin, not the standard library's
    // functions, so that exact equality can hold. The sine is subtracted because y grows downwards
    // on the screen.
    EXPECT_EQ(bullets[0].x, 100 + ComputeCos(1.0) * 2.0);
    EXPECT_EQ(bullets[0].y, 100 - ComputeSin(1.0) * 2.0);
    EXPECT_EQ(frameCount, 1);
}

TEST_F(PlayTest, EveryThreeHundredthFrameReaimsWithEightDrawsInSinglePrecision) {
    difficulty = DIFFICULTY_NORMAL;
    for (int32_t frame : {299, 599, 899, 300, 450}) {
        // Both generators start from the same seed, so the reference predicts every number the
        // frame may draw.
        SeedRandom(1234u);
        std::mt19937 reference(1234u);
        // An earlier round may have re-aimed the bullets; angle 0 makes a round without a re-aim
        // recognisable.
        for (int i = 0; i < bulletCount; ++i) bullets[i] = Bullet{bullets[i].graph, 100.0 + i, 100.0, 0.0, 2.0};
        frameCount = frame;
        UpdatePlay();
        // UpdatePlay raises the count before it is tested: starting at 299 plays frame 300 and
        // re-aims, while starting at 300 plays frame 301 and does not.
        bool reaims = (frame + 1) % 300 == 0;
        for (int i = 0; i < bulletCount; ++i) {
            double expected = 0.0;
            if (reaims) {
                int r = static_cast<int>((static_cast<uint64_t>(reference()) * 10001u) >> 32);
                // The arithmetic has to stay in float until the result is widened to double.
                // Computing it in double would give slightly different angles and fail the exact
                // comparison.
                float angle = static_cast<float>(r) / 10000.0f * static_cast<float>(wallF);
                expected = angle;
            }
            EXPECT_EQ(bullets[i].angle, expected) << "frame " << frame + 1 << " bullet " << i;
        }
        // The next outputs agree only if the frame took one draw per bullet when it re-aimed and
        // none otherwise.
        EXPECT_EQ(NextRandom32(), reference()) << "draws used by frame " << frame + 1;
    }
}

TEST_F(PlayTest, ThePlayerMovesByTwoAndIsPutBackAtAWall) {
    struct Case {
        double x, y;
        std::initializer_list<int> keys;
        double toX, toY;
    } cases[] = {
        {320, 240, {KEY_RIGHT}, 322, 240},
        {320, 240, {KEY_LEFT, KEY_UP}, 318, 238},
        {320, 240, {KEY_LEFT, KEY_RIGHT}, 320, 240},
        {638, 240, {KEY_RIGHT}, 320, 240},
        {618, 240, {KEY_RIGHT}, 620, 240},  // the window's edge is no wall
        {2, 240, {KEY_LEFT}, 320, 240},
        {320, 2, {KEY_UP}, 320, 240},
        {320, 478, {KEY_DOWN}, 320, 240},
        {2, 478, {}, 2, 478},
    };
    for (const Case &c : cases) {
        player.x = c.x;
        player.y = c.y;
        // The key state is set directly, without a headless key press, and cleared after the frame
        // so that it does not leak into the next row.
        for (int key : c.keys) keyFrames[key] = 5;
        UpdatePlay();
        for (int key : c.keys) keyFrames[key] = 0;
        EXPECT_EQ(player.x, c.toX) << c.x << "," << c.y;
        EXPECT_EQ(player.y, c.toY) << c.x << "," << c.y;
    }
}

// The player reaches 320 + 2 * 159 = 638 on frame 159, still inside. Frame 160 would bring it to
// 640, which counts as the wall, so it is back at 320.
TEST_F(PlayTest, HoldingRightFromTheCentreResetsOnThe160thFrame) {
    keyFrames[KEY_RIGHT] = 1;
    for (int frame = 1; frame <= 160; ++frame) {
        UpdatePlay();
        if (frame < 160) {
            ASSERT_EQ(player.x, 320 + 2 * frame);
        }
    }
    EXPECT_EQ(player.x, 320);
}

// The corner follows from frame / 60 modulo 4: frame 179 gives 2, the corner (620, 480), and frame
// 300 gives 5, so 1, the corner (0, 480). The rows run in frame order and include each multiple of
// 60, so no hop is skipped. The difficulty is Hard, so the trap moves even where it cannot hit.
TEST_F(PlayTest, TheTrapHopsBetweenCornersEverySecond) {
    struct Case {
        int32_t frame;
        double x, y;
    } cases[] = {{1, 0, 0},     {59, 0, 0},     {60, 0, 480},  {119, 0, 480}, {120, 620, 480},
                 {179, 620, 480}, {180, 620, 0}, {239, 620, 0}, {240, 0, 0},   {300, 0, 480}};
    for (const Case &c : cases) {
        frameCount = c.frame - 1;
        UpdatePlay();
        EXPECT_EQ(trap.x, c.x) << c.frame;
        EXPECT_EQ(trap.y, c.y) << c.frame;
    }
}

// A hit needs a distance of at most 75 across and 57 down, measured after the move. For dx = 75
// the bullet starts at 393 and moves to 395, exactly 75 from the player at 320.
TEST_F(PlayTest, BulletHitBoxIsInclusive) {
    struct Case {
        double dx, dy;
        bool hits;
    } cases[] = {{75, 57, true},    {-75, -57, true}, {75, -57, true}, {0, 0, true},
                 {75.5, 0, false}, {-75.5, 0, false}, {0, 57.5, false}, {0, -57.5, false}};
    for (const Case &c : cases) {
        // The bullet moves 2 pixels rightwards before the test.
        bullets[2] = Bullet{bullets[2].graph, 320 + c.dx - 2, 240 + c.dy, 0.0, 2.0};
        player.x = 320;
        player.y = 240;
        // The frame played is then 11, clear of both the re-aim at 300 and the trap's hop at 60.
        frameCount = 10;
        EXPECT_EQ(UpdatePlay(), c.hits ? 1 : 0) << c.dx << "," << c.dy;
        bullets[2] = Bullet{bullets[2].graph, 100, 100, 0.0, 2.0};
    }
}

// Bullet 3 hits on Normal but bullet 4 does not, so Normal uses the first four. The same trap
// position that is harmless on Hard counts on Extreme.
TEST_F(PlayTest, OnlyTheDifficultysBulletsAndTrapCanHit) {
    struct Case {
        int difficulty;
        int bullet;     // put on the player; -1 for none
        double playerX, playerY;
        bool hits;
    } cases[] = {
        {DIFFICULTY_NORMAL, 3, 320, 240, true},
        {DIFFICULTY_NORMAL, 4, 320, 240, false},
        {DIFFICULTY_NORMAL, 7, 320, 240, false},
        {DIFFICULTY_HARD, 7, 320, 240, true},
        {DIFFICULTY_EXTREME, 5, 320, 240, true},
        // The trap at (0, 0) touches a player at (230, 177), not at (232, 177) or (230, 179).
        {DIFFICULTY_EXTREME, -1, 230, 177, true},
        {DIFFICULTY_EXTREME, -1, 232, 177, false},
        {DIFFICULTY_EXTREME, -1, 230, 179, false},
        {DIFFICULTY_HARD, -1, 10, 10, false},
    };
    for (const Case &c : cases) {
        // Parks the whole set more than 75 pixels from every player position in the table, so only
        // the chosen bullet or the trap can cause a hit.
        for (int i = 0; i < bulletCount; ++i) bullets[i] = Bullet{bullets[i].graph, 560.0, 400.0 + i, 0.0, 2.0};
        // Placed 2 pixels to the left, the bullet lands exactly on the player after its move.
        if (c.bullet >= 0) bullets[c.bullet] = Bullet{bullets[c.bullet].graph, c.playerX - 2, c.playerY, 0.0, 2.0};
        difficulty = c.difficulty;
        player.x = c.playerX;
        player.y = c.playerY;
        frameCount = 10;
        EXPECT_EQ(UpdatePlay(), c.hits ? 1 : 0)
            << "difficulty " << c.difficulty << " bullet " << c.bullet << " at " << c.playerX << "," << c.playerY;
    }
}

// Runs through UpdateScene, since the scene change, the music and the record are checked together.
// Only a strictly longer time replaces the stored one: 100 against 100 stays, 101 replaces it, and
// a negative record loses to a single frame.
TEST_F(PlayTest, AHitStopsTheTrackAndKeepsTheBetterTime) {
    struct Case {
        int32_t stored;     // -1: no file
        int32_t frame;
        int32_t expected;
    } cases[] = {{-1, 30, 30}, {100, 50, 100}, {100, 100, 100}, {100, 101, 101}, {-7, 1, 1}, {0, 1, 1}};
    for (const Case &c : cases) {
        std::remove("セーブデータ2.dat");
        if (c.stored != -1) {
            ASSERT_TRUE(WriteRecordFile("セーブデータ2.dat", c.stored));
        }
        bullets[0] = Bullet{bullets[0].graph, 318, 240, 0.0, 2.0};
        player.x = 320;
        player.y = 240;
        scene = SCENE_PLAY;
        // Any value other than 0 would do; it makes the reset visible.
        musicFrame = 99;
        frameCount = c.frame - 1;
        // Forgets the calls of earlier rows, so that the single stop counted below belongs to this
        // hit.
        ClearHeadlessCalls();
        UpdateScene();
        EXPECT_EQ(scene, SCENE_RESULT);
        EXPECT_EQ(musicFrame, 0);
        EXPECT_EQ(bestRecord, c.stored == -1 ? 0 : c.stored);  // as read before the write
        EXPECT_EQ(ReadRecordFile("セーブデータ2.dat"), c.expected) << c.stored << " vs " << c.frame;
        std::vector<HeadlessCall> stops = CallsOf(HEADLESS_STOP);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0].handle, hardMusic);
    }
}

TEST_F(PlayTest, EveryHitOfTheFrameIsHandledWithTheSameOutcome) {
    difficulty = DIFFICULTY_EXTREME;
    for (int i = 0; i < bulletCount; ++i) bullets[i] = Bullet{bullets[i].graph, 560.0, 400.0 + i, 0.0, 2.0};
    // The three bullets move to (102, 60), within reach of the player, and the others stay far
    // away. The first hit finds no record and writes 42; the remaining ones find 42 and have
    // nothing to improve.
    for (int i = 0; i < 3; ++i) bullets[i] = Bullet{bullets[i].graph, 100, 60, 0.0, 2.0};
    player.x = 100;
    player.y = 60;  // within the trap's reach at (0, 0) too
    frameCount = 41;
    UpdateScene();
    EXPECT_EQ(scene, SCENE_RESULT);
    EXPECT_EQ(CallsOf(HEADLESS_STOP).size(), 4u);  // three bullets and the trap
    EXPECT_EQ(ReadRecordFile("セーブデータ3.dat"), 42);
    EXPECT_EQ(bestRecord, 42);  // the later hits read the time the first one wrote
}

TEST_F(PlayTest, ABulletTurnedPastTwoPiFliesOnUntouched) {
    bullets[1] = Bullet{bullets[1].graph, 2, 240, wallP, 2.0};
    UpdatePlay();  // moves to x = 0, in the left band: turned to N - P
    EXPECT_EQ(bullets[1].angle, 6.2831854820251465);
    // At 2 pixels a frame, 400 frames carry the bullet about 800 pixels, well past the right band.
    for (int i = 0; i < 400; ++i) {
        frameCount = 1;  // no re-aim
        player.x = 320;
        // Keeps the player 160 pixels below the bullet's path, beyond the 57 that would count as a
        // hit.
        player.y = 400;
        UpdatePlay();
    }
    EXPECT_EQ(bullets[1].angle, 6.2831854820251465);
    EXPECT_GT(bullets[1].x, 641);  // through the right wall and beyond the field
}
