// The replay tool's key files.
#include <gtest/gtest.h>

#include "key_codes.h"
#include "key_script.h"

TEST(KeyScript, ParsesRangesNamesCodesAndComments) {
    std::vector<KeyScriptEntry> entries;
    std::string error;
    ASSERT_TRUE(ParseKeyScript("# choose Hard, then start\n"
                               "2 Down\n"
                               "\n"
                               "4-10 Return Up   # held together\n"
                               "11-11 205 0\n"
                               "12\n",
                               entries, error))
        << error;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].first, 2);
    EXPECT_EQ(entries[0].last, 2);
    EXPECT_EQ(entries[0].scanCodes, std::vector<int>({KEY_DOWN}));
    EXPECT_EQ(entries[1].first, 4);
    EXPECT_EQ(entries[1].last, 10);
    EXPECT_EQ(entries[1].scanCodes, std::vector<int>({KEY_RETURN, KEY_UP}));
    EXPECT_EQ(entries[2].scanCodes, std::vector<int>({205, 0}));
    EXPECT_TRUE(entries[3].scanCodes.empty());
}

TEST(KeyScript, KnowsEveryKeyName) {
    const std::pair<const char *, int> names[] = {{"Return", KEY_RETURN}, {"A", KEY_A},       {"Y", KEY_Y},
                                                  {"N", KEY_N},           {"Up", KEY_UP},     {"Down", KEY_DOWN},
                                                  {"Left", KEY_LEFT},     {"Right", KEY_RIGHT}, {"255", 255}};
    for (const auto &name : names) EXPECT_EQ(ParseKeyName(name.first), name.second) << name.first;
    for (const char *bad : {"return", "256", "-1", "0x1C", "", "Enter", "1e2"})
        EXPECT_EQ(ParseKeyName(bad), -1) << bad;
}

TEST(KeyScript, RejectsMalformedLinesWithTheirNumber) {
    const std::pair<const char *, const char *> cases[] = {
        {"1 Return\nx Down\n", "line 2:"},
        {"0 Return\n", "line 1:"},
        {"5-3 Up\n", "line 1:"},
        {"1- Up\n", "line 1:"},
        {"1-2-3 Up\n", "line 1:"},
        {"1 Up\n2 Jump\n", "line 2:"},
        {"1 Up\n\n# note\n3 300\n", "line 4:"},
        {"99999999999 Up\n", "line 1:"},
    };
    for (const auto &c : cases) {
        std::vector<KeyScriptEntry> entries;
        std::string error;
        EXPECT_FALSE(ParseKeyScript(c.first, entries, error)) << c.first;
        EXPECT_EQ(error.rfind(c.second, 0), 0u) << c.first << " gave " << error;
    }
}
