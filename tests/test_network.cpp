// system.h's network on this system, against a server on 127.0.0.1: requests
// start at once and end in the background, answers are capped, redirects
// are answers, slow servers time out, and cancelling or ending waits for
// nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "http_test_server.h"
#include "system.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fractions are kept. The clock is a steady one, so a change of the system's time cannot upset the
// limits below.
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the answer as the frame loop would, a pass at a time, for up to limitMs.
SysRequestState Await(int request, SysAnswer &answer, int limitMs = 10000) {
    // Polls every 5 ms until the request is no longer running. When limitMs has passed it returns
    // SYS_REQUEST_RUNNING, so a request that never ends fails the caller's ASSERT_EQ instead of
    // hanging the test.
    auto start = Clock::now();
    for (;;) {
        SysRequestState state = SysTakeAnswer(request, answer);
        if (state != SYS_REQUEST_RUNNING || MillisecondsSince(start) > limitMs) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Starts a request that is expected to be accepted, and checks that the call itself returns within
// 50 ms, whatever the server does. A refused start gives 0. The checks are EXPECTs because an
// ASSERT cannot stand in a function that returns a value.
int Start(const SysRequest &request) {
    std::string why;
    auto start = Clock::now();
    int id = SysStartRequest(request, why);
    EXPECT_LT(MillisecondsSince(start), 50) << "a start waited";
    EXPECT_GT(id, 0) << why;
    return id;
}

// Sets only the address and the time limit. A test changes the method, body, headers or cap on the
// copy it gets back.
SysRequest Get(const std::string &url, int timeoutMs = 5000) {
    SysRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    return request;
}

TEST(Network, AnAnswerComesInTheBackgroundWithItsStatusBodyAndRetryAfter) {
    TestHttpServer server([](const TestRequest &request) {
        TestReply reply;
        // The status depends on the method, so the POST and the DELETE below cannot be taken for
        // each other's answers.
        reply.status = request.method == "POST" ? 201 : 429;
        // Sends back all that arrived, so the one comparison of the body below covers the method,
        // the path with its query, the body and both headers.
        reply.body = request.method + " " + request.path + " " + request.body + " " + request.Header("x-test") + " " +
                     request.Header("content-type");
        reply.headers = {"Retry-After: 7"};
        // Holds the answer back long enough for the first SysTakeAnswer below to find the request
        // still running.
        reply.delayMs = 200;
        return reply;
    });
    SysRequest request = Get(server.address() + "/api/v1/challenges?x=1");
    request.method = "POST";
    request.body = "{\"difficulty\":2}";
    request.headers = {"X-Test: yes", "Content-Type: application/json"};
    int id = Start(request);
    SysAnswer answer;
    EXPECT_EQ(SysTakeAnswer(id, answer), SYS_REQUEST_RUNNING);
    ASSERT_EQ(Await(id, answer), SYS_REQUEST_ANSWERED) << answer.why;
    EXPECT_EQ(answer.status, 201);
    EXPECT_EQ(answer.body, "POST /api/v1/challenges?x=1 {\"difficulty\":2} yes application/json");
    EXPECT_EQ(answer.retryAfter, "7");
    EXPECT_EQ(SysTakeAnswer(id, answer), SYS_REQUEST_FAILED) << "an answer is taken once";

    // The lambda is called on the spot, only to set the method before the request is started.
    int deleted = Start([&] {
        SysRequest remove = Get(server.address() + "/api/v1/players/me");
        remove.method = "DELETE";
        return remove;
    }());
    ASSERT_EQ(Await(deleted, answer), SYS_REQUEST_ANSWERED) << answer.why;
    EXPECT_EQ(answer.status, 429);
    // The first 24 characters hold the method and the path up to its last letter, which is enough
    // to show that a DELETE reached the server.
    EXPECT_EQ(answer.body.substr(0, 24), "DELETE /api/v1/players/m");
}

TEST(Network, AnAnswerOverItsCapFailsWithoutBeingKept) {
    // With a length the cap can be seen broken from the headers; without one, only by counting the
    // bytes as they come. Both have to end in the same failure.
    for (bool withLength : {true, false}) {
        TestHttpServer server([withLength](const TestRequest &) {
            TestReply reply;
            // 1,048,576 bytes, 256 times the cap of 4096 set below.
            reply.body.assign(1 << 20, 'x');
            reply.noLength = !withLength;
            return reply;
        });
        SysRequest request = Get(server.address() + "/huge");
        request.maxAnswerBytes = 4096;
        SysAnswer answer;
        ASSERT_EQ(Await(Start(request), answer), SYS_REQUEST_FAILED);
        EXPECT_NE(answer.why.find("larger than 4096 bytes"), std::string::npos) << answer.why;
        EXPECT_EQ(answer.failure, SYS_FAILED_TOO_LARGE);
        // The status had arrived before the cap was passed, so it is kept although the request
        // failed; the part of the body that came is not.
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.body.empty());
    }
}

TEST(Network, ARedirectIsAnAnswerAndNeverFollowed) {
    // Atomic because the handler counts while the test's own thread is waiting in Await.
    std::atomic<int> asked{0};
    TestHttpServer elsewhere([&](const TestRequest &) {
        ++asked;
        return TestReply{};
    });
    TestHttpServer server([&](const TestRequest &) {
        TestReply reply;
        reply.status = 302;
        // The redirect points to a server that is really listening, so following it would show in
        // the count. That server is declared first and so outlives the one whose handler refers to
        // it.
        reply.headers = {"Location: " + elsewhere.address() + "/stolen"};
        return reply;
    });
    SysAnswer answer;
    ASSERT_EQ(Await(Start(Get(server.address() + "/")), answer), SYS_REQUEST_ANSWERED) << answer.why;
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(asked, 0);
}

TEST(Network, ASilentServerTimesOutAndAClosedPortFailsAtOnce) {
    TestHttpServer server([](const TestRequest &) {
        TestReply reply;
        reply.hang = true;
        return reply;
    });
    auto start = Clock::now();
    SysAnswer answer;
    ASSERT_EQ(Await(Start(Get(server.address() + "/", 400)), answer), SYS_REQUEST_FAILED);
    // The limit is 400 ms. The lower bound leaves 50 ms for the clocks to differ, and the upper
    // one is far below the 10 seconds Await would wait.
    EXPECT_GE(MillisecondsSince(start), 350);
    EXPECT_LT(MillisecondsSince(start), 3000);
    EXPECT_NE(answer.why.find("no answer within 0.4 s"), std::string::npos) << answer.why;
    EXPECT_EQ(answer.failure, SYS_FAILED_TIMEOUT);
    EXPECT_EQ(answer.status, 0);

    // The port is noted before the server stops. Nothing listens there afterwards, so the
    // connection is refused at once instead of running into the time limit.
    int port = server.port();
    server.Stop();
    ASSERT_EQ(Await(Start(Get("http://127.0.0.1:" + std::to_string(port) + "/")), answer), SYS_REQUEST_FAILED);
    EXPECT_NE(answer.why.find("cannot connect"), std::string::npos) << answer.why;
    EXPECT_EQ(answer.failure, SYS_FAILED_CONNECTION);
}

TEST(Network, ACancelledRequestIsForgottenAtOnce) {
    TestHttpServer server([](const TestRequest &) {
        TestReply reply;
        reply.hang = true;
        return reply;
    });
    // With a limit of 60 seconds the request cannot end by itself during the test. The loop below
    // waits until the server has it, so the cancel meets a request under way.
    int id = Start(Get(server.address() + "/", 60000));
    while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto start = Clock::now();
    SysCancelRequest(id);
    EXPECT_LT(MillisecondsSince(start), 20);
    SysAnswer answer;
    // A cancelled request answers like an id that was never given out.
    EXPECT_EQ(SysTakeAnswer(id, answer), SYS_REQUEST_FAILED);
    EXPECT_EQ(answer.why, "no such request");
}

// Refused at once, without a connection, whatever is listening.
TEST(Network, AnAddressOfAnotherKindIsRefusedAtOnce) {
    std::string why;
    SysRequest request = Get("http://example.com/");
    EXPECT_EQ(SysStartRequest(request, why), 0);
    EXPECT_NE(why.find("loopback"), std::string::npos) << why;
    // From here on the address is a loopback one, so it is the method, and then the header, that
    // has to cause the refusal.
    request = Get("http://127.0.0.1:1/");
    request.method = "PUT";
    EXPECT_EQ(SysStartRequest(request, why), 0);
    request = Get("http://127.0.0.1:1/");
    // Sent as it stands, the line break inside the value would end this header and begin a second
    // one, Host.
    request.headers = {"X-Smuggled: a\r\nHost: elsewhere"};
    EXPECT_EQ(SysStartRequest(request, why), 0);
}

// The last word of the process's network: in a process of its own.
TEST(NetworkDeathTest, EndingTheNetworkWaitsForNoServer) {
    // In this style GoogleTest runs the test program anew for the child, instead of forking a
    // process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child has to exit with 0 and print the matching text. It exits with 0 only if ending the
    // network took under 200 ms, against a request limit of 60 seconds, and a start after it was
    // refused with 0. Leaving by std::exit skips the destructors of local objects, so the hanging
    // server is not waited for either.
    EXPECT_EXIT(
        {
            TestHttpServer server([](const TestRequest &) {
                TestReply reply;
                reply.hang = true;
                return reply;
            });
            std::string why;
            SysRequest request = Get(server.address() + "/", 60000);
            SysStartRequest(request, why);
            while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            auto start = Clock::now();
            SysEndNetwork();
            double took = MillisecondsSince(start);
            std::fprintf(stderr, "ended in %.1f ms\n", took);
            std::exit(took < 200 && SysStartRequest(request, why) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "ended in");
}

}  // namespace
