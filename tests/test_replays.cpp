// Replays: the file's format, and recording and watching on the headless game.
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>

#include "game_fixture.h"
#include "key_codes.h"
#include "language.h"
#include "platform.h"
#include "replay_file.h"
#include "replays.h"

namespace {

namespace fs = std::filesystem;

uint32_t Crc32(const std::vector<unsigned char> &bytes, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// Puts the checksum right again after a test changed the bytes before it.
void Reseal(std::vector<unsigned char> &bytes) {
    uint32_t crc = Crc32(bytes, bytes.size() - 4);
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<unsigned char>(crc >> (8 * i));
}

std::vector<unsigned char> EncodeSample(int32_t passes) {
    static uint8_t keyBytes[64];
    static uint64_t checks[16];
    size_t length = 0;
    WriteKeyRun(REPLAY_LEFT, 10, keyBytes, sizeof keyBytes, length);
    WriteKeyRun(REPLAY_UP | REPLAY_RIGHT, static_cast<uint32_t>(passes - 10), keyBytes, sizeof keyBytes, length);
    ReplayAttempt attempt;
    attempt.difficulty = 2;
    attempt.seed = 12345;
    attempt.draws = 77;
    attempt.trapCorner = 3;
    attempt.passes = passes;
    attempt.keyBytes = keyBytes;
    attempt.keyLength = length;
    attempt.checkCount = ReplayCheckCount(passes);
    for (int32_t i = 0; i < attempt.checkCount; ++i) checks[i] = 0x0123456789ABCDEFull * (i + 1);
    attempt.checks = checks;
    std::vector<unsigned char> bytes(1024);
    bytes.resize(EncodeReplay(attempt, bytes.data(), bytes.size()));
    return bytes;
}

bool Decodes(const std::vector<unsigned char> &bytes, std::string &why) {
    static uint64_t checks[maxReplayChecks];
    ReplayAttempt attempt;
    return DecodeReplay(bytes.data(), bytes.size(), attempt, checks, why);
}

}  // namespace

TEST(ReplayFile, KeyRunsReadBackAsWrittenAtEveryLengthClass) {
    const uint32_t lengths[] = {1, 15, 16, 127, 128, 16383, 16384, 1u << 21, static_cast<uint32_t>(maxReplayPasses)};
    uint8_t buffer[128];
    size_t length = 0;
    for (uint32_t passes : lengths) ASSERT_TRUE(WriteKeyRun(static_cast<uint8_t>(passes & 0x0F), passes, buffer, sizeof buffer, length));
    size_t offset = 0;
    for (uint32_t passes : lengths) {
        uint8_t keys = 0;
        uint32_t read = 0;
        ASSERT_TRUE(ReadKeyRun(buffer, length, offset, keys, read));
        EXPECT_EQ(read, passes);
        EXPECT_EQ(keys, passes & 0x0F);
    }
    EXPECT_EQ(offset, length);
    // A run that does not fit is refused whole.
    size_t full = sizeof buffer - 1;
    EXPECT_FALSE(WriteKeyRun(1, 1000, buffer, sizeof buffer, full));
    EXPECT_EQ(full, sizeof buffer - 1);
}

TEST(ReplayFile, AnAttemptReadsBackAsWritten) {
    std::vector<unsigned char> bytes = EncodeSample(700);
    ASSERT_FALSE(bytes.empty());
    uint64_t checks[maxReplayChecks];
    ReplayAttempt attempt;
    std::string why;
    ASSERT_TRUE(DecodeReplay(bytes.data(), bytes.size(), attempt, checks, why)) << why;
    EXPECT_EQ(std::make_tuple(attempt.difficulty, attempt.seed, attempt.draws, attempt.trapCorner, attempt.passes),
              std::make_tuple(2, 12345u, uint64_t(77), 3, 700));
    ASSERT_EQ(attempt.checkCount, 3);
    EXPECT_EQ(attempt.checks[2], 0x0123456789ABCDEFull * 3);
}

// Every way a file can be wrong is refused with a reason, never read past its end.
TEST(ReplayFile, BrokenFilesAreRefusedWithTheirReason) {
    const std::vector<unsigned char> sound = EncodeSample(700);
    struct Case {
        const char *what;
        std::function<void(std::vector<unsigned char> &)> change;
        const char *reason;
    };
    auto setByte = [](size_t at, unsigned char value, bool reseal = true) {
        return [=](std::vector<unsigned char> &bytes) {
            bytes[at] = value;
            if (reseal) Reseal(bytes);
        };
    };
    const Case cases[] = {
        {"empty", [](std::vector<unsigned char> &b) { b.clear(); }, "not a Mirukaro replay"},
        {"another file", setByte(0, 'P'), "not a Mirukaro replay"},
        {"a newer format", setByte(4, 2), "newer format"},
        {"other rules", setByte(6, 9), "other rules"},
        {"a flipped bit", setByte(40, 0x55, false), "checksum"},
        {"truncated", [](std::vector<unsigned char> &b) { b.resize(b.size() - 3); }, "checksum"},
        {"a fourth difficulty", setByte(8, 3), "makes no sense"},
        {"a fifth trap corner", setByte(9, 4), "makes no sense"},
        {"no passes", [](std::vector<unsigned char> &b) { std::memset(&b[22], 0, 4); Reseal(b); }, "makes no sense"},
        {"more passes than keys", setByte(22, 0xBC + 1), "cover"},
        {"a key length past the end", setByte(26, 200), "add up"},
        {"larger than any replay",
         [](std::vector<unsigned char> &b) { b.resize(maxReplayFileBytes + 1); }, "larger than any"},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> bytes = sound;
        c.change(bytes);
        std::string why;
        EXPECT_FALSE(Decodes(bytes, why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    // Every prefix of a sound file is refused.
    for (size_t size = 0; size < sound.size(); ++size) {
        std::string why;
        EXPECT_FALSE(Decodes(std::vector<unsigned char>(sound.begin(), sound.begin() + size), why)) << size;
    }
}

namespace {

// What a pass draws and plays, without its pass number.
using Drawn = std::tuple<int, int, int, double, double, std::string>;

struct ReplayGame : HeadlessGame {
    // Runs passes until the result screen, or until limit passes.
    void PassUntilResult(int limit = 20000) {
        for (int i = 0; i < limit && scene != SCENE_RESULT; ++i) Pass();
        ASSERT_EQ(scene, SCENE_RESULT);
    }
    std::vector<Drawn> TakeDrawn() {
        std::vector<Drawn> drawn;
        for (const HeadlessCall &call : GetHeadlessCalls())
            if (call.kind == HEADLESS_IMAGE || call.kind == HEADLESS_TEXT || call.kind == HEADLESS_PLAY ||
                call.kind == HEADLESS_STOP)
                drawn.emplace_back(call.kind, call.x, call.y, call.scale, call.angle, call.text);
        ClearHeadlessCalls();
        return drawn;
    }
    // Plays one attempt from the title on difficulty: down presses, then
    // Return, then the keys of moves (pass offsets from the start).
    std::vector<Drawn> PlayAttempt(int downs, int seed) {
        SetHeadlessSeed(static_cast<uint32_t>(seed));
        for (int i = 0; i < downs; ++i) {
            Press({KEY_DOWN});
            Pass();
        }
        Press({KEY_RETURN});
        Pass();
        ClearHeadlessCalls();
        int start = GetHeadlessPass();
        HoldHeadlessKey(start + 5, start + 40, KEY_LEFT);
        HoldHeadlessKey(start + 30, start + 90, KEY_UP);
        HoldHeadlessKey(start + 120, start + 400, KEY_RIGHT);
        PassUntilResult();
        return TakeDrawn();
    }
    std::vector<Drawn> Watch(const char *path) {
        std::string why;
        EXPECT_TRUE(WatchReplayFile(path, why)) << why;
        Pass();  // the pass watching starts in
        ClearHeadlessCalls();
        PassUntilResult();
        return TakeDrawn();
    }
    std::vector<std::string> Overlay(HeadlessCallKind kind) {
        std::vector<std::string> texts;
        for (const HeadlessCall &call : CallsOf(kind)) texts.push_back(call.text);
        return texts;
    }
};

}  // namespace

TEST_F(ReplayGame, WatchingShowsTheAttemptAsItWasPlayedAndWritesNothing) {
    Start();
    std::vector<Drawn> played = PlayAttempt(1, 99);
    int32_t playedFrames = frameCount;
    const uint8_t *bytes = nullptr;
    size_t size = GetLastReplay(bytes);
    ASSERT_GT(size, 0u);
    ASSERT_TRUE(fs::exists("replays/last.mkr"));
    EXPECT_EQ(ReadBytes("replays/last.mkr"), std::vector<unsigned char>(bytes, bytes + size));
    // A first attempt sets the record, so it is its difficulty's best too.
    EXPECT_EQ(ReadBytes("replays/best-2.mkr"), ReadBytes("replays/last.mkr"));
    std::vector<unsigned char> record = ReadBytes("セーブデータ2.dat");

    Press({KEY_RETURN});
    Pass();
    ASSERT_EQ(scene, SCENE_TITLE);
    fs::rename("replays/last.mkr", "kept.mkr");
    std::vector<Drawn> watched = Watch("kept.mkr");
    EXPECT_EQ(watched, played);
    EXPECT_EQ(frameCount, playedFrames);
    int32_t failedPass = 0;
    EXPECT_EQ(GetWatchState(failedPass), WATCH_MATCHED);
    EXPECT_EQ(ReadBytes("セーブデータ2.dat"), record);
    EXPECT_FALSE(fs::exists("replays/last.mkr"));  // watching writes no replay
}

// Every attempt is the last replay; only one that wrote a new best is its
// difficulty's best replay too.
TEST_F(ReplayGame, OnlyAnAttemptThatWroteANewBestIsTheBestReplay) {
    struct Case {
        const char *what;
        std::function<void()> before;
        bool best;
    } cases[] = {
        {"no record yet", [] { fs::remove("セーブデータ1.dat"); }, true},
        {"a better record stands", [] { WriteBytes("セーブデータ1.dat", {0x40, 0x42, 0x0F, 0}); }, false},
        {"a record that cannot be read", [] { fs::remove("セーブデータ1.dat"); fs::create_directory("セーブデータ1.dat"); }, false},
    };
    Start();
    for (const Case &c : cases) {
        c.before();
        fs::remove("replays/best-1.mkr");
        PlayAttempt(0, 5);
        EXPECT_TRUE(fs::exists("replays/last.mkr")) << c.what;
        EXPECT_EQ(fs::exists("replays/best-1.mkr"), c.best) << c.what;
        Press({KEY_RETURN});
        Pass(2);
        fs::remove_all("セーブデータ1.dat");
    }
}

TEST_F(ReplayGame, WOnTheTitleWatchesTheChosenDifficultysBestAndEraseRemovesThem) {
    Start();
    PlayAttempt(0, 5);
    int32_t best = frameCount;
    Press({KEY_RETURN});
    Pass();
    Press({KEY_W});
    Pass();
    Pass();
    EXPECT_EQ(scene, SCENE_PLAY);
    EXPECT_EQ(Overlay(HEADLESS_OVERLAY_MARK), std::vector<std::string>({"リプレイ"}));
    PassUntilResult();
    EXPECT_EQ(frameCount, best);
    // Return on the result goes back to the title; the mark went at the touch.
    Press({KEY_RETURN});
    Pass();
    EXPECT_EQ(scene, SCENE_TITLE);
    EXPECT_EQ(Overlay(HEADLESS_OVERLAY_MARK), std::vector<std::string>({"リプレイ", ""}));

    // Hard has no best: W says so, and the title stays.
    Press({KEY_DOWN});
    Pass();
    ClearHeadlessCalls();
    Press({KEY_W});
    Pass(3);
    EXPECT_EQ(scene, SCENE_TITLE);
    EXPECT_EQ(Overlay(HEADLESS_OVERLAY_MESSAGE), std::vector<std::string>({"Hardのリプレイはまだありません。"}));

    ASSERT_TRUE(fs::exists("replays/best-1.mkr"));
    Press({KEY_A});
    Pass();
    Press({KEY_Y});
    Pass();
    EXPECT_FALSE(fs::exists("replays/best-1.mkr"));
    EXPECT_TRUE(fs::exists("replays/last.mkr"));
}

TEST_F(ReplayGame, ReturnEndsWatchingAndTheWatchedAttemptNeverBecomesARecord) {
    Start();
    PlayAttempt(0, 5);
    Press({KEY_RETURN});
    Pass();
    // Erased, the stored best is 0: watching the attempt again must not set it.
    fs::copy_file("replays/last.mkr", "kept.mkr");
    Press({KEY_A});
    Pass();
    Press({KEY_Y});
    Pass();
    std::vector<unsigned char> erased = ReadBytes("セーブデータ1.dat");
    std::string why;
    ASSERT_TRUE(WatchReplayFile("kept.mkr", why));
    Pass(30);
    EXPECT_EQ(scene, SCENE_PLAY);
    Press({KEY_RETURN});
    Pass();
    EXPECT_EQ(scene, SCENE_TITLE);
    int32_t failedPass = 0;
    EXPECT_EQ(GetWatchState(failedPass), WATCH_STOPPED);
    ASSERT_TRUE(WatchReplayFile("kept.mkr", why));
    Pass();
    PassUntilResult();
    EXPECT_EQ(ReadBytes("セーブデータ1.dat"), erased);
    EXPECT_EQ(bestRecord, 0);
}

// A replay of other rules (here: a changed check) stops at the first check
// that fails, with a message; the game plays on from the title.
TEST_F(ReplayGame, AReplayThatNoLongerMatchesStopsAtItsFirstFailedCheck) {
    Start();
    SetHeadlessSeed(3);
    Press({KEY_RETURN});
    Pass();
    int start = GetHeadlessPass();
    // Moves about in the middle, long enough for a periodic check.
    for (int at = start + 1; at < start + 2000; at += 40) HoldHeadlessKey(at, at + 3, (at / 40) % 2 ? KEY_LEFT : KEY_RIGHT);
    PassUntilResult();
    ASSERT_GE(frameCount, 300) << "the attempt ended before its first check";
    std::vector<unsigned char> bytes = ReadBytes("replays/last.mkr");
    size_t firstCheck = bytes.size() - 4 - 8 * ReplayCheckCount(frameCount);
    bytes[firstCheck] ^= 1;
    Reseal(bytes);
    WriteBytes("changed.mkr", bytes);
    Press({KEY_RETURN});
    Pass();
    ClearHeadlessCalls();
    std::string why;
    ASSERT_TRUE(WatchReplayFile("changed.mkr", why));
    Pass(400);
    int32_t failedPass = 0;
    EXPECT_EQ(GetWatchState(failedPass), WATCH_MISMATCHED);
    EXPECT_EQ(failedPass, 300);
    EXPECT_EQ(scene, SCENE_TITLE);
    std::vector<std::string> messages = Overlay(HEADLESS_OVERLAY_MESSAGE);
    ASSERT_FALSE(messages.empty());
    EXPECT_FALSE(messages[0].empty());
}

TEST_F(ReplayGame, ABrokenOrMissingReplayLeavesTheTitleWithAMessage) {
    Start();
    const std::vector<unsigned char> junk = {'M', 'K', 'R', 'P', 1, 0, 1, 0};
    WriteBytes("junk.mkr", junk);
    for (const char *path : {"junk.mkr", "missing.mkr", "."}) {
        ClearHeadlessCalls();
        std::string why;
        EXPECT_FALSE(WatchReplayFile(path, why)) << path;
        EXPECT_FALSE(why.empty()) << path;
        EXPECT_FALSE(Overlay(HEADLESS_OVERLAY_MESSAGE).empty()) << path;
        Pass(2);
        EXPECT_EQ(scene, SCENE_TITLE) << path;
    }
    // A sound replay chosen, then a broken one: the broken one's bytes took
    // the buffers, so nothing is left chosen (never the broken bytes watched).
    PlayAttempt(0, 8);
    Press({KEY_RETURN});
    Pass(2);
    ASSERT_EQ(scene, SCENE_TITLE);
    std::string why;
    ASSERT_TRUE(WatchReplayFile("replays/last.mkr", why)) << why;
    EXPECT_FALSE(WatchReplayFile("junk.mkr", why));
    EXPECT_FALSE(ReplayChosen());
    Pass(2);
    EXPECT_EQ(scene, SCENE_TITLE);
    // Dropped onto the window, the same; a sound one dropped is watched.
    DropHeadlessFile("junk.mkr");
    Pass(2);
    EXPECT_EQ(scene, SCENE_TITLE);
    PlayAttempt(0, 8);
    Press({KEY_RETURN});
    Pass();
    DropHeadlessFile("replays/last.mkr");
    Pass(2);
    EXPECT_EQ(scene, SCENE_PLAY);
    int32_t failedPass = 0;
    EXPECT_EQ(GetWatchState(failedPass), WATCH_RUNNING);
}

// A replay that cannot be watched is named in the message, with why in the
// player's words (the log keeps the reader's or the system's).
TEST_F(ReplayGame, AReplayThatCannotBeWatchedIsNamedWithWhyInThePlayersLanguage) {
    Start();
    const std::vector<unsigned char> sound = EncodeSample(700);
    auto changed = [&](size_t at, unsigned char value) {
        std::vector<unsigned char> bytes = sound;
        bytes[at] = value;
        Reseal(bytes);
        return bytes;
    };
    std::vector<unsigned char> flipped = sound;
    flipped[40] ^= 0x55;
    WriteBytes("flipped.mkr", flipped);
    WriteBytes("picture.mkr", ReadBytes("画像/player.png"));
    WriteBytes("newer.mkr", changed(4, 2));
    WriteBytes("rules.mkr", changed(6, 9));
    WriteBytes("huge.mkr", std::vector<unsigned char>(maxReplayFileBytes + 1, 'M'));
    fs::create_directory("folder.mkr");
    struct Case {
        const char *path, *japanese, *english;
    } cases[] = {
        {"missing.mkr", "リプレイ「missing.mkr」は見つかりません。", "Replay missing.mkr: no such file."},
        {"folder.mkr", "リプレイ「folder.mkr」はファイルではありません。", "Replay folder.mkr: not a file."},
        {"flipped.mkr", "リプレイ「flipped.mkr」は壊れています。", "Replay flipped.mkr: damaged."},
        {"picture.mkr", "リプレイ「picture.mkr」はミルカロのものではありません。",
         "Replay picture.mkr: not a Mirukaro replay."},
        {"newer.mkr", "リプレイ「newer.mkr」は新しい版のミルカロのものです。",
         "Replay newer.mkr: made by a newer Mirukaro."},
        {"rules.mkr", "リプレイ「rules.mkr」はルールの違うゲームのものです。",
         "Replay rules.mkr: made under other rules."},
        {"huge.mkr", "リプレイ「huge.mkr」は大きすぎます。", "Replay huge.mkr: too large."},
    };
    for (const Case &c : cases) {
        for (Language language : {LANGUAGE_JAPANESE, LANGUAGE_ENGLISH}) {
            SetLanguage(language);
            ClearHeadlessCalls();
            std::string why;
            EXPECT_FALSE(WatchReplayFile(c.path, why)) << c.path;
            EXPECT_EQ(Overlay(HEADLESS_OVERLAY_MESSAGE),
                      std::vector<std::string>({language == LANGUAGE_ENGLISH ? c.english : c.japanese}));
        }
        SetLanguage(LANGUAGE_JAPANESE);
    }
}

// A name from a command line or a drop may be anything: its last part is
// shown, what cannot be shown as a '?', and a long one cut to fit the window.
TEST_F(ReplayGame, TheNameInTheMessageIsTheFilesOwnPartShownSafely) {
    Start();
    const struct {
        const char *path, *shown;
    } cases[] = {
        {"some/folder/friend.mkr", "friend.mkr"},
        {"C:\\Users\\me\\friend.mkr", "friend.mkr"},
        {"replays/", "replays"},
        {"a-very-long-name-for-a-replay.mkr", "a-very-long-na…"},
        {"友達のリプレイ.mkr", "友達のリプレイ…"},
        {"友達.mkr", "友達.mkr"},
        {"line\nbreak\t.mkr", "line?break?.mkr"},
        {"broken\xff\xe3\x81.mkr", "broken???.mkr"},
    };
    for (const auto &c : cases) {
        ClearHeadlessCalls();
        std::string why;
        EXPECT_FALSE(WatchReplayFile(c.path, why));
        std::vector<std::string> shown = Overlay(HEADLESS_OVERLAY_MESSAGE);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].substr(0, shown[0].find("」")), std::string("リプレイ「") + c.shown) << c.path;
    }
}

// The touch of an attempt is always followed by its result: a replay dropped
// (or handed over by the page as bytes) anywhere but on the title waits for
// the title. Dropped while one is watched, it waits with the platform, whose
// buffers the watched one holds.
TEST_F(ReplayGame, AReplayDroppedDuringAnAttemptWaitsForTheTitle) {
    Start();
    PlayAttempt(0, 8);
    fs::copy_file("replays/last.mkr", "friend.mkr");
    // From the result: Return to the title, Return to play, until the touch.
    auto playAgain = [&] {
        Press({KEY_RETURN});
        Pass(2);
        ASSERT_EQ(scene, SCENE_TITLE);
        Press({KEY_RETURN});
        Pass();
        ASSERT_EQ(scene, SCENE_PLAY);
        ASSERT_EQ(attemptKind, ATTEMPT_PLAYED);
    };
    // Waits on the result screen, then starts with the Return that leaves it.
    auto waitsThenStarts = [&](const char *what, int32_t attemptFrames) {
        Pass(120);
        EXPECT_EQ(scene, SCENE_RESULT) << what;
        EXPECT_EQ(frameCount, attemptFrames) << what << ": the result shows the attempt just ended";
        Press({KEY_RETURN});
        Pass();
        EXPECT_EQ(scene, SCENE_PLAY) << what;
        EXPECT_EQ(attemptKind, ATTEMPT_WATCHED) << what;
        PassUntilResult();
    };
    playAgain();
    DropHeadlessFile("friend.mkr");
    PassUntilResult();
    waitsThenStarts("a file dropped during an attempt", frameCount);
    // During the watched one, and on its result screen.
    Press({KEY_RETURN});
    Pass(2);
    ASSERT_EQ(scene, SCENE_TITLE);
    std::string why;
    ASSERT_TRUE(WatchReplayFile("friend.mkr", why)) << why;
    Pass(30);
    ASSERT_EQ(attemptKind, ATTEMPT_WATCHED);
    DropHeadlessFile("friend.mkr");
    PassUntilResult();
    waitsThenStarts("a file dropped while one is watched", frameCount);
    DropHeadlessFile("friend.mkr");
    waitsThenStarts("a file dropped on the result screen", frameCount);
    playAgain();
    DropHeadlessBytes(ReadBytes("friend.mkr"));
    PassUntilResult();
    waitsThenStarts("a page's bytes during an attempt", frameCount);
    // The erase question, likewise, leaves its drop for the title.
    Press({KEY_RETURN});
    Pass(2);
    ASSERT_EQ(scene, SCENE_TITLE);
    Press({KEY_A});
    Pass();
    DropHeadlessFile("friend.mkr");
    Pass(5);
    EXPECT_EQ(scene, SCENE_ERASE);
    Press({KEY_N});
    Pass();
    EXPECT_EQ(scene, SCENE_PLAY);
    EXPECT_EQ(attemptKind, ATTEMPT_WATCHED);
}

// Watched from the first pass (mirukaro --play, the replay tool), a replay
// draws its texts as one watched from the title does: at the size the title
// leaves.
TEST_F(ReplayGame, AReplayWatchedFromTheFirstPassDrawsItsTextsAsFromTheTitle) {
    Start();
    PlayAttempt(0, 8);
    fs::copy_file("replays/last.mkr", "friend.mkr");
    Press({KEY_RETURN});
    Pass();
    Press({KEY_W});
    Pass();
    ClearHeadlessCalls();
    PassUntilResult();
    Pass();
    std::vector<HeadlessCall> fromTitle = CallsOf(HEADLESS_TEXT);
    EndGame();
    ResetHeadless();

    Start();
    std::string why;
    ASSERT_TRUE(WatchReplayFile("friend.mkr", why)) << why;
    Pass();
    ClearHeadlessCalls();
    PassUntilResult();
    Pass();
    std::vector<HeadlessCall> fromStart = CallsOf(HEADLESS_TEXT);
    ASSERT_EQ(fromStart.size(), fromTitle.size());
    ASSERT_FALSE(fromStart.empty());
    for (size_t i = 0; i < fromStart.size(); ++i) {
        EXPECT_EQ(fromStart[i].text, fromTitle[i].text);
        EXPECT_EQ(fromStart[i].fontSize, 40) << fromStart[i].text;
        EXPECT_EQ(fromTitle[i].fontSize, 40) << fromTitle[i].text;
    }
}

// A page hands its replays over as bytes: the broken ones (none at all, too
// many) are refused as a dropped file is, and a sound one is watched.
TEST_F(ReplayGame, ReplayBytesHandedOverAreWatchedOrRefusedAsADroppedFile) {
    Start();
    PlayAttempt(0, 8);
    Press({KEY_RETURN});
    Pass();
    const std::vector<unsigned char> replay = ReadBytes("replays/last.mkr");
    std::vector<unsigned char> longer = replay;
    longer.resize(maxReplayFileBytes + 1);
    for (const std::vector<unsigned char> &broken : {std::vector<unsigned char>{}, longer}) {
        ClearHeadlessCalls();
        DropHeadlessBytes(broken);
        Pass(2);
        EXPECT_EQ(scene, SCENE_TITLE) << broken.size();
        // Without a file's name, the message says why alone.
        EXPECT_EQ(Overlay(HEADLESS_OVERLAY_MESSAGE),
                  std::vector<std::string>({broken.empty() ? "このリプレイはミルカロのものではありません。"
                                                           : "このリプレイは大きすぎます。"}))
            << broken.size();
    }
    DropHeadlessBytes(replay);
    Pass(2);
    EXPECT_EQ(scene, SCENE_PLAY);
    int32_t failedPass = 0;
    EXPECT_EQ(GetWatchState(failedPass), WATCH_RUNNING);
}
