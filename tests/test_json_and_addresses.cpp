// What the board's client reads and where it may go: JSON within its limits,
// and the network's rule of addresses (https://, or http:// on the loopback).
#include <gtest/gtest.h>

#include "json.h"
#include "network_address.h"

namespace {

TEST(Json, ReadsWhatABoardAnswers) {
    JsonValue value;
    std::string why;
    ASSERT_TRUE(ReadJson(" {\"rank\": 12, \"players\": 340, \"personal_best\": true, \"name\": \"\\u30df\\u30eb\\u30ab\\u30ed\","
                         " \"seed\": 4294967295, \"negative\": -9223372036854775808, \"nested\": [1, {\"a\": null}],"
                         " \"emoji\": \"\\ud83d\\ude00\", \"rate\": 1.5e3} ",
                         value, why))
        << why;
    int64_t number = 0;
    bool flag = false;
    std::string text;
    EXPECT_TRUE(JsonInteger(value, "rank", 1, 100, number));
    EXPECT_EQ(number, 12);
    EXPECT_FALSE(JsonInteger(value, "players", 1, 100, number)) << "out of its range";
    EXPECT_TRUE(JsonInteger(value, "seed", 0, UINT32_MAX, number));
    EXPECT_EQ(number, 4294967295);
    EXPECT_TRUE(JsonInteger(value, "negative", INT64_MIN, 0, number));
    EXPECT_EQ(number, INT64_MIN);
    EXPECT_FALSE(JsonInteger(value, "rate", 0, 10000, number)) << "not a whole number as written";
    EXPECT_TRUE(JsonBoolean(value, "personal_best", flag) && flag);
    EXPECT_TRUE(JsonString(value, "name", 16, text));
    EXPECT_EQ(text, "ミルカロ");
    EXPECT_FALSE(JsonString(value, "name", 11, text)) << "longer than allowed";
    EXPECT_TRUE(JsonString(value, "emoji", 8, text));
    EXPECT_EQ(text, "\xF0\x9F\x98\x80");
    EXPECT_FALSE(JsonString(value, "rank", 16, text)) << "a number is no string";
    EXPECT_FALSE(JsonInteger(value, "missing", 0, 1, number));
}

TEST(Json, RefusesWhatIsNotExactlyOneValue) {
    const char *const broken[] = {
        "", "{", "{\"a\":1,}", "[1,]", "{\"a\" 1}", "{'a':1}", "01", "1.", "-", "1e", "tru", "nul",
        "\"unterminated", "\"a\x01\"", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"",
        "\"\xC0\xAF\"",          // an overlong '/'
        "\"\xED\xA0\x80\"",      // a surrogate in UTF-8
        "\"\xF4\x90\x80\x80\"",  // past U+10FFFF
        "{} {}", "<html>502 Bad Gateway</html>",
    };
    for (const char *text : broken) {
        JsonValue value;
        std::string why;
        EXPECT_FALSE(ReadJson(text, value, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
    std::string deep(maxJsonDepth, '['), deeper(maxJsonDepth + 1, '[');
    JsonValue value;
    std::string why;
    EXPECT_TRUE(ReadJson(deep + std::string(maxJsonDepth, ']'), value, why)) << why;
    EXPECT_FALSE(ReadJson(deeper + std::string(maxJsonDepth + 1, ']'), value, why));
    EXPECT_FALSE(ReadJson(std::string(maxJsonBytes + 1, ' '), value, why));
}

TEST(Json, QuotesWhatItWrites) {
    EXPECT_EQ(JsonQuote("a\"b\\c\n\x01ミ"), "\"a\\\"b\\\\c\\u000a\\u0001ミ\"");
    JsonValue value;
    std::string why, back;
    ASSERT_TRUE(ReadJson("{\"x\":" + JsonQuote("<b>'); DROP\t\x7f") + "}", value, why)) << why;
    ASSERT_TRUE(JsonString(value, "x", 100, back));
    EXPECT_EQ(back, "<b>'); DROP\t\x7f");
}

TEST(NetworkAddresses, HttpsAnywhereHttpOnlyOnTheLoopback) {
    struct Case {
        const char *url;
        bool taken;
        const char *written;  // as handed to the library
    };
    const Case cases[] = {
        {"https://board.example", true, "https://board.example/"},
        {"HTTPS://Board.Example:8443/api/v1/x?y=1", true, "https://board.example:8443/api/v1/x?y=1"},
        {"https://board.example:443/", true, "https://board.example/"},
        {"http://127.0.0.1:8080", true, "http://127.0.0.1:8080/"},
        {"http://127.45.6.7/", true, "http://127.45.6.7/"},
        {"http://localhost:9/", true, "http://localhost:9/"},
        {"http://[::1]:8080/x", true, "http://[::1]:8080/x"},
        {"https://[2001:db8::1]/", true, "https://[2001:db8::1]/"},
        {"http://board.example/", false, ""},
        {"http://10.0.0.1/", false, ""},
        {"http://127.0.0.1.board.example/", false, ""},
        {"http://0x7f.0.0.1/", false, ""},
        {"http://127.1/", false, ""},
        {"http://0127.0.0.1/", false, ""},
        {"http://[::ffff:8.8.8.8]/", false, ""},
        {"ftp://board.example/", false, ""},
        {"file:///etc/passwd", false, ""},
        {"board.example", false, ""},
        {"https://user:pass@board.example/", false, ""},
        {"https://board.example@127.0.0.1/", false, ""},
        {"https://board.example/a b", false, ""},
        {"https://board.example/#fragment", false, ""},
        {"https://board.example\\@evil.example/", false, ""},
        {"https://board.example:0/", false, ""},
        {"https://board.example:65536/", false, ""},
        {"https://board.example:/", false, ""},
        {"https://:443/", false, ""},
        {"https://bo..ard/", false, ""},
        {"https://bøard.example/", false, ""},
        {"https://board.example/\x01", false, ""},
    };
    for (const Case &each : cases) {
        NetworkAddress address;
        std::string why;
        EXPECT_EQ(ReadNetworkAddress(each.url, address, why), each.taken) << each.url << ": " << why;
        if (each.taken) EXPECT_EQ(WriteNetworkAddress(address), each.written) << each.url;
        else EXPECT_FALSE(why.empty()) << each.url;
    }
    NetworkAddress address;
    std::string why;
    EXPECT_FALSE(ReadNetworkAddress("https://b/" + std::string(maxNetworkAddressBytes, 'a'), address, why));
}

}  // namespace
