// The board's client against a board of the test's own on 127.0.0.1: the
// challenges it holds, what it sends and says, the outbox it keeps when the
// board is away, what it does with hostile answers, and a played attempt of
// the headless game on a challenge's seed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "board_client.h"
#include "fixtures.h"
#include "game_fixture.h"
#include "http_test_server.h"
#include "json.h"
#include "key_codes.h"
#include "language.h"
#include "platform.h"
#include "replay_file.h"
#include "replays.h"

namespace {

std::string ReadText(const std::string &path) {
    std::vector<unsigned char> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool Exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TestReply Json(int status, const std::string &body) {
    TestReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = {"Content-Type: application/json"};
    return reply;
}

// A board of the test's own: challenges numbered as they are given, and
// submissions answered as the test says.
struct FakeBoard {
    // Requests arrive on the server's threads while the test swaps the two handlers, so both sides
    // lock this.
    std::mutex mutex;
    // Atomic because a test reads it without the mutex.
    std::atomic<int> challenges{0};
    std::function<TestReply(const TestRequest &)> challenge;   // null: a good one
    std::function<TestReply(const TestRequest &)> submission;  // null: 201, rank 1 of 1
    // Holds the mutex while a test's handler runs, so a handler must not call Submissions or
    // Challenges itself.
    TestReply Answer(const TestRequest &request) {
        std::lock_guard<std::mutex> lock(mutex);
        if (request.method == "POST" && request.path == "/api/v1/challenges") {
            // A test's own handler bypasses the count of challenges as well as the good answer.
            if (challenge) return challenge(request);
            JsonValue body;
            std::string why;
            int64_t difficulty = 0;
            ReadJson(request.body, body, why);
            JsonInteger(body, "difficulty", 1, 3, difficulty);
            ++challenges;
            // Challenge and seed both carry the difficulty, so a test can tell which was used: the
            // first one, asked for difficulty 2, is "c1-2" with seed 1002. The 600 seconds are
            // what the expiry tests reckon with.
            return Json(201, "{\"challenge\":\"c" + std::to_string(challenges) + "-" + std::to_string(difficulty) +
                                 "\",\"seed\":" + std::to_string(1000 + difficulty) + ",\"difficulty\":" +
                                 std::to_string(difficulty) + ",\"rules\":1,\"expires\":\"2030-01-01T00:00:00Z\","
                                 "\"expires_in\":600}");
        }
        if (request.method == "POST" && request.path == "/api/v1/submissions") {
            if (submission) return submission(request);
            return Json(201, "{\"id\":1,\"difficulty\":2,\"frames\":184,\"seconds\":3,\"rank\":1,\"players\":1,"
                             "\"personal_best\":true,\"name\":\"Player-abcd\",\"replay\":\"/api/v1/replays/1\"}");
        }
        if (request.method == "DELETE" && request.path == "/api/v1/players/me") {
            TestReply gone;
            // Seven characters for "Bearer " and 64 for the token; any other length is refused.
            gone.status = request.Header("authorization").size() == 7 + 64 ? 204 : 401;
            return gone;
        }
        return Json(404, "{\"error\":\"there is no such part of the API\",\"code\":\"not_found\"}");
    }
    void Submissions(std::function<TestReply(const TestRequest &)> answer) {
        std::lock_guard<std::mutex> lock(mutex);
        submission = std::move(answer);
    }
    void Challenges(std::function<TestReply(const TestRequest &)> answer) {
        std::lock_guard<std::mutex> lock(mutex);
        challenge = std::move(answer);
    }
};

// Eight bytes leave a last group of two, and 0xFF 0xFE encode to characters outside plain letters
// and digits, so both the missing padding and the URL alphabet show in the encoded text. FakeBoard
// does not decode it.
const std::vector<uint8_t> sampleReplay = {'M', 'K', 'R', 1, 2, 3, 0xFF, 0xFE};

struct BoardClientTest : ::testing::Test {
    ScratchFolder folder;
    // Declared before the server, so it is destroyed after it: the server's threads, which call
    // into fake, are joined first.
    FakeBoard fake;
    TestHttpServer server{[this](const TestRequest &request) { return fake.Answer(request); }};
    // The client's clock in milliseconds, moved only by the tests. Expiry and retry waits are
    // crossed by adding to it, without real waiting.
    int64_t now = 1700000000000;

    void SetUp() override {
        static const char *const labels[] = {"Normal", "Hard", "Extreme"};
        // The client counts difficulties from 0 and the board from 1: index 1 is Hard, which the
        // board knows as 2.
        SetBoardDifficulties(labels, 3);
        SetLanguage(LANGUAGE_ENGLISH);
    }
    void TearDown() override {
        ChangeBoardSetup(BoardSetup{"", "", boardTokenFile}, now);  // every request stopped
        // The language is shared by the whole program, so this leaves Japanese set whatever the
        // test chose.
        SetLanguage(LANGUAGE_JAPANESE);
    }
    BoardSetup Setup(const std::string &name = "") { return BoardSetup{server.address(), name, boardTokenFile}; }
    // Updates the client as the frame loop does, until done holds (false after 5 s).
    bool UpdateUntil(const std::function<bool()> &done) {
        // Real time limits the wait, because the answers come over real sockets while now stands
        // still.
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            UpdateBoardClient(now);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Passes for a while, for what must not happen.
    void UpdateFor(int milliseconds) {
        // One pass every 5 ms, so 100 makes 20 passes. The client's clock does not move meanwhile.
        for (int i = 0; i < milliseconds / 5; ++i) {
            UpdateBoardClient(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<TestRequest> Requests(const std::string &path) {
        std::vector<TestRequest> found;
        for (const TestRequest &request : server.Requests())
            if (request.path == path) found.push_back(request);
        return found;
    }
    size_t Submissions() { return Requests("/api/v1/submissions").size(); }
    // Starts the client and waits until it holds a challenge for each difficulty.
    void StartHolding(const std::string &name = "") {
        StartBoardClient(Setup(name), now);
        // The server records a request before it answers, so seeing three requests does not yet
        // mean three challenges are held.
        ASSERT_TRUE(UpdateUntil([&] { return Requests("/api/v1/challenges").size() >= 3; }));
        // Gives the last answers time to arrive and be taken in.
        UpdateFor(100);
    }
    // An attempt on Hard that took a challenge, handed over at its end.
    void PlayHard(int32_t passes = 184) {
        uint32_t seed = 0;
        // Waits because the challenge for Hard may have just been used and its replacement may
        // still be on the way.
        ASSERT_TRUE(UpdateUntil([&] { return TakeBoardChallenge(1, seed); }));
        EXPECT_EQ(seed, 1002u);
        SubmitToBoard(sampleReplay.data(), sampleReplay.size(), passes);
    }
    std::vector<std::string> OutboxLines() {
        std::vector<std::string> lines;
        // No file means nothing is kept, so it reads as an empty outbox.
        if (!Exists(boardOutboxFile)) return lines;
        std::string text = ReadText(boardOutboxFile);
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
};

// A name alone does not turn the client on. With an empty address, handing over an attempt writes
// no file and says nothing.
TEST_F(BoardClientTest, OffItSendsNothingAndMakesNoToken) {
    StartBoardClient(BoardSetup{"", "Ada", boardTokenFile}, now);
    UpdateFor(200);
    uint32_t seed = 0;
    EXPECT_FALSE(TakeBoardChallenge(1, seed));
    SubmitToBoard(sampleReplay.data(), sampleReplay.size(), 184);
    UpdateFor(100);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(Exists(boardTokenFile));
    EXPECT_FALSE(Exists(boardOutboxFile));
    EXPECT_EQ(BoardLine(), "");
    EXPECT_EQ(BoardPageAddress(), "");
}

TEST_F(BoardClientTest, AnAddressOfAnotherKindLeavesItOffAndSaysWhy) {
    for (const char *address : {"http://board.example", "ftp://127.0.0.1/", "https://user@board.example"}) {
        StartBoardClient(BoardSetup{address, "", boardTokenFile}, now);
        UpdateFor(50);
        EXPECT_FALSE(BoardClientOn()) << address;
        EXPECT_NE(BoardLine().find("The board's address cannot be used:\n"), std::string::npos) << BoardLine();
        EXPECT_FALSE(Exists(boardTokenFile)) << address;
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(BoardClientTest, TurnedOnItSaysWhatIsSentAndWhereAndHoldsAChallengeForEachDifficulty) {
    StartHolding();
    EXPECT_TRUE(BoardClientOn());
    EXPECT_NE(BoardLine().find("your replays, your name and a random\ntoken made here are sent to"), std::string::npos)
        << BoardLine();
    EXPECT_NE(BoardLine().find(server.address()), std::string::npos) << BoardLine();
    EXPECT_EQ(BoardPageAddress(), server.address() + "/board/");
    std::string token = ReadText(boardTokenFile);
    EXPECT_EQ(token.size(), 64u);
    // No character outside the small hexadecimal digits may occur.
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    struct stat info;
    ASSERT_EQ(stat(boardTokenFile, &info), 0);
    // The mask keeps the permission bits alone: the owner may read and write, nobody else
    // anything.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::vector<TestRequest> asked = Requests("/api/v1/challenges");
    ASSERT_EQ(asked.size(), 3u);
    for (const TestRequest &request : asked) {
        EXPECT_EQ(request.Header("authorization"), "") << "a challenge is asked for without the token";
        EXPECT_EQ(request.Header("content-type"), "application/json");
    }
    // Each one taken is asked for again; one not yet there leaves the attempt not for the board.
    uint32_t seed = 0;
    ASSERT_TRUE(TakeBoardChallenge(2, seed));
    EXPECT_EQ(seed, 1003u);
    // No update runs between the two calls, so a replacement cannot have arrived: taking a
    // challenge uses it up at once.
    EXPECT_FALSE(TakeBoardChallenge(2, seed));
    // Three at the start and one for the challenge just taken.
    EXPECT_TRUE(UpdateUntil([&] { return Requests("/api/v1/challenges").size() == 4; }));
    EXPECT_TRUE(UpdateUntil([&] { return TakeBoardChallenge(2, seed); }));
    // The same token at the next start, and no line: the player was told.
    StartBoardClient(Setup(), now);
    // Starting again reads the token file instead of making a new token.
    EXPECT_EQ(ReadText(boardTokenFile), token);
    EXPECT_EQ(BoardLine(), "");
}

TEST_F(BoardClientTest, AChallengeIsAskedForAgainBeforeItExpires) {
    StartHolding();
    // 571 seconds on, a challenge of 600 has 29 left.
    now += 600 * 1000 - 29 * 1000;  // within its last 30 seconds
    UpdateBoardClient(now);
    uint32_t seed = 0;
    EXPECT_FALSE(TakeBoardChallenge(0, seed));
    // All three were received together and age together, so three more requests follow the first
    // three.
    EXPECT_TRUE(UpdateUntil([&] { return Requests("/api/v1/challenges").size() == 6; }));
    EXPECT_TRUE(UpdateUntil([&] { return TakeBoardChallenge(0, seed); }));
}

TEST_F(BoardClientTest, AnAttemptGoesUpAndItsRankIsSaidInThePlayersLanguage) {
    fake.Submissions([](const TestRequest &) {
        return Json(201, "{\"id\":5,\"difficulty\":2,\"frames\":184,\"seconds\":3,\"rank\":12,\"players\":340,"
                         "\"personal_best\":true,\"name\":\"Ada\",\"replay\":\"/api/v1/replays/5\"}");
    });
    StartHolding("Ada");
    PlayHard();
    EXPECT_EQ(BoardLine(), "Sending to the board...");
    ASSERT_TRUE(UpdateUntil([&] { return BoardLine() != "Sending to the board..."; }));
    // The answer's difficulty is 2 and its rank 12, which takes "th" although it ends in 2.
    EXPECT_EQ(BoardLine(), "12th of 340 on Hard, a personal best");
    SetLanguage(LANGUAGE_JAPANESE);
    fake.Submissions([](const TestRequest &) {
        return Json(201, "{\"id\":6,\"difficulty\":2,\"frames\":200,\"rank\":3,\"players\":341,\"personal_best\":false}");
    });
    PlayHard();
    // The count alone is not enough: the server records the request before the client has read the
    // answer.
    ASSERT_TRUE(UpdateUntil([&] { return Submissions() == 2 && BoardLine().find("位") != std::string::npos; }));
    EXPECT_EQ(BoardLine(), "Hard: 341人中 3位");

    std::vector<TestRequest> sent = Requests("/api/v1/submissions");
    ASSERT_EQ(sent.size(), 2u);
    // Unlike the requests for challenges, a submission carries the token.
    EXPECT_EQ(sent[0].Header("authorization"), "Bearer " + ReadText(boardTokenFile));
    JsonValue body;
    std::string why, challenge, name, replay;
    ASSERT_TRUE(ReadJson(sent[0].body, body, why)) << why;
    EXPECT_TRUE(JsonString(body, "challenge", 100, challenge));
    // FakeBoard ends each challenge with its difficulty, so this shows that Hard's was used.
    EXPECT_EQ(challenge.substr(challenge.size() - 2), "-2");
    EXPECT_TRUE(JsonString(body, "name", 100, name));
    EXPECT_EQ(name, "Ada");
    EXPECT_TRUE(JsonString(body, "replay", 100, replay));
    EXPECT_EQ(replay, "TUtSAQID__4") << "the file in base64url, unpadded";
    EXPECT_FALSE(Exists(boardOutboxFile)) << "nothing is kept once the board answered";
    // Rank words: 1st 2nd 3rd 4th 11th 12th 13th 21st 22nd 101st 111th.
    SetLanguage(LANGUAGE_ENGLISH);
    // 11, 12, 13 and 111 take "th" despite their last digit, while 21, 22 and 101 follow it.
    const std::pair<int, const char *> ranks[] = {{1, "1st"}, {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                  {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                  {22, "22nd"}, {101, "101st"}, {111, "111th"}};
    for (const auto &rank : ranks) {
        fake.Submissions([&](const TestRequest &) {
            // Neither difficulty nor personal_best is in this answer, so the line must take "Hard"
            // from the attempt itself and leave the personal best out.
            return Json(201, "{\"id\":7,\"frames\":184,\"rank\":" + std::to_string(rank.first) + ",\"players\":500}");
        });
        size_t before = Submissions();
        PlayHard();
        // The higher count proves that this round's attempt arrived, so a line left from the round
        // before cannot pass for its answer.
        ASSERT_TRUE(UpdateUntil([&] { return Submissions() > before && BoardLine() != "Sending to the board..."; }));
        EXPECT_EQ(BoardLine(), std::string(rank.second) + " of 500 on Hard");
    }
}

TEST_F(BoardClientTest, WhatCannotBeSentIsKeptOnDiskAndSentOnceWhenTheBoardIsBack) {
    // Atomic because the handler reads it on a server thread while the test changes it.
    std::atomic<bool> away{true};
    fake.Submissions([&](const TestRequest &) {
        if (away) return Json(503, "{\"error\":\"the board's database does not answer just now\",\"code\":\"unavailable\"}");
        return Json(201, "{\"id\":9,\"frames\":184,\"rank\":2,\"players\":7,\"personal_best\":false}");
    });
    StartHolding();
    PlayHard();
    ASSERT_TRUE(UpdateUntil([&] { return BoardLine().find("Not sent") != std::string::npos; }));
    // The line gives the client's own words for a 503, not the error text in the answer.
    EXPECT_EQ(BoardLine(), "Not sent; kept, to be sent again:\nthe board is busy");
    std::vector<std::string> kept = OutboxLines();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].find("\"tries\":1"), std::string::npos) << kept[0];
    // Not before its time; then once, as soon as the board answers again.
    now += 2000;
    UpdateFor(100);
    EXPECT_EQ(Submissions(), 1u);
    away = false;
    // 6 seconds after the failure in all. The attempt stayed put at 2 seconds, so the first retry
    // falls due somewhere between the two.
    now += 4000;
    ASSERT_TRUE(UpdateUntil([&] { return BoardLine().find("went up") != std::string::npos; }));
    EXPECT_EQ(BoardLine(), "A kept attempt went up: 2nd of 7 on Hard");
    EXPECT_EQ(Submissions(), 2u);
    EXPECT_FALSE(Exists(boardOutboxFile));
    // Two minutes more would bring out a second copy if the attempt had stayed in the outbox.
    now += 120 * 1000;
    UpdateFor(100);
    EXPECT_EQ(Submissions(), 2u);
}

TEST_F(BoardClientTest, AKeptSubmissionIsSentAtTheNextStartWhileItsChallengeAllows) {
    // The second server must listen on this same port, because Setup still names the first one's
    // address after it has stopped.
    int port = server.port();
    StartHolding();
    server.Stop();
    // The challenge is already held, so the attempt can be played and handed over with the server
    // gone.
    PlayHard(600);
    ASSERT_TRUE(UpdateUntil([&] { return BoardLine().find("Not sent") != std::string::npos; }));
    EXPECT_EQ(BoardLine(), "Not sent; kept, to be sent again:\nthe board cannot be reached");
    ASSERT_EQ(OutboxLines().size(), 1u);
    // The game ends; the board comes back; the next start sends it.
    ChangeBoardSetup(BoardSetup{"", "", boardTokenFile}, now);
    FakeBoard again;
    TestHttpServer back([&](const TestRequest &request) { return again.Answer(request); }, port);
    // One minute of the challenge's ten has passed, so the kept attempt may still be sent.
    now += 60 * 1000;
    StartBoardClient(Setup(), now);
    ASSERT_TRUE(UpdateUntil([&] { return BoardLine().find("went up") != std::string::npos; }));
    EXPECT_EQ(BoardLine(), "A kept attempt went up: 1st of 1 on Hard, a personal best");
    int sent = 0;
    for (const TestRequest &request : back.Requests()) sent += request.path == "/api/v1/submissions";
    EXPECT_EQ(sent, 1);
    EXPECT_FALSE(Exists(boardOutboxFile));
    // Turns the client off while the second server still exists; TearDown would come only after it
    // is destroyed.
    ChangeBoardSetup(BoardSetup{"", "", boardTokenFile}, now);
}

TEST_F(BoardClientTest, AKeptSubmissionPastItsChallengesWindowIsDroppedWithALine) {
    StartHolding();
    // A 503 puts the attempt in the outbox, where the passing of time can then act on it.
    fake.Submissions([](const TestRequest &) { return Json(503, "{\"error\":\"busy\",\"code\":\"unavailable\"}"); });
    PlayHard(600);  // ten seconds of play: the board takes it up to ten seconds after the challenge expires
    ASSERT_TRUE(UpdateUntil([&] { return BoardLine().find("Not sent") != std::string::npos; }));
    // 605,001 ms: the window closes at 610 seconds and the client gives up 5 seconds before that,
    // so this is one millisecond too late.
    now += (600 + 10) * 1000 - 5000 + 1;
    ASSERT_TRUE(UpdateUntil([&] { return BoardLine().find("dropped") != std::string::npos; }));
    EXPECT_EQ(BoardLine(), "A kept attempt could not be sent in time and is dropped");
    EXPECT_FALSE(Exists(boardOutboxFile));
    size_t sent = Submissions();
    // A further minute shows that a dropped attempt is not tried again.
    now += 60 * 1000;
    UpdateFor(100);
    EXPECT_EQ(Submissions(), sent);
}

// Each answer ends the submission: it is said, and never sent again.
TEST_F(BoardClientTest, RefusalsAndUnreadableAnswersAreSaidAndNotSentAgain) {
    struct Case {
        const char *what;
        TestReply reply;
        const char *said;
    };
    // Well-formed JSON with a good rank, so its size of over a mebibyte is the one thing that can
    // make it unreadable.
    TestReply huge = Json(201, "{\"rank\":1,\"pad\":\"" + std::string(1 << 20, 'x') + "\"}");
    // A refusal is told in the board's words if they can be read, otherwise by its status. After a
    // 201 the attempt counts as taken even when the answer makes no sense, so it must not be kept.
    const Case cases[] = {
        {"a name refused", Json(422, "{\"error\":\"the name holds a formatting character (such as a right-to-left override)\",\"code\":\"bad_name\"}"),
         "Not taken by the board:\nthe name holds a formatting character (such as a right-to-left override)"},
        {"a refusal without JSON", Json(403, "<html>Forbidden</html>"), "Not taken by the board:\nthe board answered 403"},
        {"garbage for a rank", Json(201, "{\"rank\": twelve}"), "The board took it, but its answer cannot be read"},
        {"a rank of another kind", Json(201, "{\"rank\": -1, \"frames\": 3}"), "The board took it, but its answer cannot be read"},
        {"a huge answer", huge, "The board took it, but its answer cannot be read"},
    };
    StartHolding();
    for (const Case &each : cases) {
        fake.Submissions([&](const TestRequest &) { return each.reply; });
        size_t before = Submissions();
        PlayHard();
        ASSERT_TRUE(UpdateUntil([&] { return BoardLine() != "Sending to the board..."; })) << each.what;
        EXPECT_EQ(BoardLine(), each.said) << each.what;
        EXPECT_FALSE(Exists(boardOutboxFile)) << each.what;
        // Far enough ahead that a kept attempt would have been due again.
        now += 120 * 1000;
        UpdateFor(50);
        EXPECT_EQ(Submissions(), before + 1) << each.what;
    }
}

TEST_F(BoardClientTest, HostileChallengesLeaveTheAttemptNotForTheBoardWithWhy) {
    // A mebibyte of blanks, refused for its size rather than for what it holds.
    TestReply huge = Json(201, std::string(1 << 20, ' '));
    TestReply redirect;
    redirect.status = 302;
    redirect.headers = {"Location: https://elsewhere.example/api/v1/challenges"};
    struct Case {
        const char *what;
        TestReply reply;
        const char *why;
    };
    // Each answer goes to all three requests, and the test looks at Hard's, which is difficulty 2
    // to the board. The cases that name difficulty 2 are thus wrong in one thing alone, such as a
    // seed of 4294967296, one more than 32 bits hold.
    const Case cases[] = {
        {"garbage", Json(201, "{\"challenge\": \"abc\", seed: 1}"), "the board's answer cannot be read"},
        {"a seed out of range", Json(201, "{\"challenge\":\"abc\",\"seed\":4294967296,\"difficulty\":2}"),
         "the board's answer cannot be read"},
        {"another difficulty's", Json(201, "{\"challenge\":\"abc\",\"seed\":1,\"difficulty\":3}"),
         "the board's answer cannot be read"},
        {"a challenge with a quote", Json(201, "{\"challenge\":\"a\\\"b\",\"seed\":1,\"difficulty\":2}"),
         "the board's answer cannot be read"},
        {"a redirect", redirect, "the board redirects elsewhere (not followed)"},
        {"a huge answer", huge, "the board's answer is too large"},
        {"a refusal", Json(429, "{\"error\":\"too many challenges asked for from this address; wait a little\"}"),
         "the board is busy"},
    };
    for (const Case &each : cases) {
        fake.Challenges([&](const TestRequest &) { return each.reply; });
        size_t before = Requests("/api/v1/challenges").size();
        // Starting again asks for all three challenges anew, which is why the count must rise by
        // three.
        StartBoardClient(Setup(), now);
        ASSERT_TRUE(UpdateUntil([&] { return Requests("/api/v1/challenges").size() >= before + 3; })) << each.what;
        UpdateFor(100);
        uint32_t seed = 0;
        EXPECT_FALSE(TakeBoardChallenge(1, seed)) << each.what;
        // With no challenge held, handing the attempt over sends nothing and makes the line say
        // why.
        SubmitToBoard(sampleReplay.data(), sampleReplay.size(), 184);
        EXPECT_EQ(BoardLine(), std::string("Not for the board:\n") + each.why) << each.what;
    }
    EXPECT_EQ(Submissions(), 0u);
}

TEST_F(BoardClientTest, ASubmissionWhoseAnswerWasLostCountsOnce) {
    std::atomic<int> sent{0};
    fake.Submissions([&](const TestRequest &) {
        TestReply reply;
        // The connection closes with no answer, so the client cannot tell whether the attempt was
        // taken and has to keep it.
        if (++sent == 1) {
            reply.close = true;  // the board took it, but the answer never came
            return reply;
        }
        // On a retry, a used challenge means that the first try did arrive, so the client reports
        // success and empties the outbox.
        return Json(409, "{\"error\":\"this challenge was used already; ask for a new one\",\"code\":\"challenge_used\"}");
    });
    StartHolding();
    PlayHard();
    ASSERT_TRUE(UpdateUntil([&] { return BoardLine().find("Not sent") != std::string::npos; }));
    // Past the wait before the first retry.
    now += 5000;
    ASSERT_TRUE(UpdateUntil([&] { return sent == 2 && BoardLine().find("Not sent") == std::string::npos; }));
    EXPECT_EQ(BoardLine(), "It is on the board already");
    EXPECT_FALSE(Exists(boardOutboxFile));
}

TEST_F(BoardClientTest, ForgettingRemovesThePlayerTheTokenAndTheOutboxAndTurnsItOff) {
    StartHolding();
    // Read now, because forgetting deletes the file and the token is compared with the request at
    // the end.
    std::string token = ReadText(boardTokenFile);
    server.Stop();
    PlayHard();
    // Waits for the outbox file as well, so that there is something for the forgetting to remove.
    ASSERT_TRUE(UpdateUntil([&] { return Exists(boardOutboxFile) && BoardLine().find("Not sent") != std::string::npos; }));
    // Unreachable: nothing is forgotten.
    ForgetBoardPlayer();
    ASSERT_TRUE(UpdateUntil([&] { return BoardLine() == "Not forgotten:\nthe board cannot be reached"; }));
    EXPECT_TRUE(Exists(boardTokenFile));
    // The flag rises only once a board has confirmed; a failed try leaves the token and the flag
    // as they were.
    EXPECT_FALSE(TakeBoardForgotten());

    FakeBoard again;
    // No port is given, so this server gets one from the system and the setup has to be changed to
    // its address.
    TestHttpServer back([&](const TestRequest &request) { return again.Answer(request); });
    ChangeBoardSetup(BoardSetup{back.address(), "", boardTokenFile}, now);
    ForgetBoardPlayer();
    ASSERT_TRUE(UpdateUntil([&] { return TakeBoardForgotten(); }));
    EXPECT_EQ(BoardLine(), "The board forgot you; the board is off");
    EXPECT_FALSE(BoardClientOn());
    EXPECT_FALSE(Exists(boardTokenFile));
    EXPECT_FALSE(Exists(boardOutboxFile));
    bool deleted = false;
    // The request must carry the token read at the start, as it tells the board which player to
    // remove.
    for (const TestRequest &request : back.Requests())
        if (request.method == "DELETE") deleted = request.Header("authorization") == "Bearer " + token;
    EXPECT_TRUE(deleted);
    // The backend then empties the address: the line still says why the board is off.
    ChangeBoardSetup(BoardSetup{"", "", boardTokenFile}, now);
    EXPECT_EQ(BoardLine(), "The board forgot you; the board is off");
}

// The game and the client together: Return on the title takes Hard's
// challenge, the attempt's random numbers start at its seed, and at the touch
// the file the replays kept is what is sent.
struct BoardGameTest : HeadlessGame {
    // Declared before the server for the same reason as above: the server's threads call into it
    // until they are joined.
    FakeBoard fake;
    TestHttpServer server{[this](const TestRequest &request) { return fake.Answer(request); }};
    void TearDown() override {
        // The client is turned off before the game ends and before the server goes. The base
        // TearDown has to be called by hand, since this one replaces it.
        ChangeBoardSetup(BoardSetup{"", "", boardTokenFile}, 0);
        HeadlessGame::TearDown();
    }
};

TEST_F(BoardGameTest, APlayedAttemptStartsAtItsChallengesSeedAndItsFileIsSent) {
    Start();
    StartBoardClient(BoardSetup{server.address(), "", boardTokenFile}, 1700000000000);
    // Waits up to 5 seconds. The count rises before the answer is sent, so the loop after it gives
    // the client time to receive the last challenge.
    for (int i = 0; i < 1000 && fake.challenges < 3; ++i) {
        UpdateBoardClient(1700000000000);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 20; ++i) UpdateBoardClient(1700000000000), std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Press({KEY_DOWN});
    // Press holds the key for the next pass only; the second pass runs with it released.
    Pass(2);
    Press({KEY_RETURN});
    Pass();
    ASSERT_EQ(scene, SCENE_PLAY);
    RandomPosition position = GetRandomPosition();
    // Seed 1002 is the one FakeBoard gives for Hard, so the key moved the choice there and the
    // game took that challenge.
    EXPECT_EQ(position.seed, 1002u);
    EXPECT_EQ(position.drawn, 0u);
    // No keys are held, and the attempt ends by itself; the limit of 400 keeps a game that does
    // not end from hanging the test.
    for (int i = 0; i < 400 && scene == SCENE_PLAY; ++i) Pass();
    ASSERT_EQ(scene, SCENE_RESULT);
    const uint8_t *bytes = nullptr;
    size_t size = GetLastReplay(bytes);
    ASSERT_GT(size, 0u);
    std::vector<TestRequest> sent;
    for (int i = 0; i < 1000 && sent.empty(); ++i) {
        UpdateBoardClient(1700000000000);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const TestRequest &request : server.Requests())
            if (request.path == "/api/v1/submissions") sent.push_back(request);
    }
    ASSERT_EQ(sent.size(), 1u);
    JsonValue body;
    std::string why, replay;
    ASSERT_TRUE(ReadJson(sent[0].body, body, why)) << why;
    ASSERT_TRUE(JsonString(body, "replay", 1 << 20, replay));
    // The file, back from base64url.
    std::vector<uint8_t> decoded;
    uint32_t group = 0;
    int bits = 0;
    for (char c : replay) {
        const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        // Each character adds six bits, and a byte is taken whenever eight are there. "TU" gives
        // 19 and 20, that is 1236 in twelve bits; shifted right by 4 it is 77, the letter M. Older
        // bits fall away in the cast, and bits left at the end are the unpadded remainder.
        group = group << 6 | static_cast<uint32_t>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            decoded.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    EXPECT_EQ(decoded, std::vector<uint8_t>(bytes, bytes + size));
    static uint64_t checks[maxReplayChecks];
    ReplayAttempt attempt;
    ASSERT_TRUE(DecodeReplay(decoded.data(), decoded.size(), attempt, checks, why)) << why;
    EXPECT_EQ(attempt.seed, 1002u);
    // The attempt began at the very start of its seed's sequence, with nothing drawn before it.
    EXPECT_EQ(attempt.draws, 0u);
    EXPECT_EQ(attempt.difficulty, DIFFICULTY_HARD);
    EXPECT_EQ(attempt.passes, 184);
    // Watching it takes no challenge and sends nothing.
    size_t asked = fake.challenges;
    // Plays the kept file back through the same scenes, with the client still on, so a mistaken
    // submission would show.
    ASSERT_TRUE(WatchReplayFile(lastReplayFile, why)) << why;
    Pass(2);
    for (int i = 0; i < 400 && scene == SCENE_PLAY; ++i) Pass();
    for (int i = 0; i < 40; ++i) UpdateBoardClient(1700000000000), std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int submissions = 0;
    for (const TestRequest &request : server.Requests()) submissions += request.path == "/api/v1/submissions";
    EXPECT_EQ(submissions, 1);
    // One more is allowed, since the replacement for the challenge that was played may be counted
    // after asked was read.
    EXPECT_LE(static_cast<size_t>(fake.challenges), asked + 1);
}

}  // namespace
