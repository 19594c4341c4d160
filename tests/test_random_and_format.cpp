// The random generator and text formatting shared by the backends.
#include <gtest/gtest.h>

#include <random>
#include <cstring>
#include <string>

#include "platform.h"
#include "random_mt.h"
#include "text_format.h"

// 5489 is the standard default seed of MT19937. The literal outputs check the generator without
// relying on the library's own implementation.
TEST(Random, ReferenceOutputsForSeed5489) {
    SeedRandom(5489u);
    const uint32_t expected[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
    for (uint32_t value : expected) EXPECT_EQ(NextRandom32(), value);
}

TEST(Random, MatchesTheStandardMt19937ForSeveralSeeds) {
    // Includes both ends of the seed range. 2000 draws run through the 624-word state more than
    // three times, so its regeneration is covered too.
    for (uint32_t seed : {0u, 1u, 5489u, 20260101u, 0xFFFFFFFFu}) {
        SeedRandom(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(NextRandom32(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST(Random, GetRandomIsTheUpperHalfOfOutputTimesRange) {
    SeedRandom(42u);
    std::mt19937 reference(42u);
    int low = 10000, high = 0;
    for (int i = 0; i < 20000; ++i) {
        int value = GetRandom(10000);
        uint32_t raw = reference();
        // The factor is the range plus one, which makes 10000 itself reachable: the largest
        // output, 0xFFFFFFFF, gives 10000 and 0 gives 0. The product needs 64 bits before the
        // shift.
        ASSERT_EQ(value, static_cast<int>((static_cast<uint64_t>(raw) * 10001u) >> 32));
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_GE(low, 0);
    EXPECT_LE(high, 10000);
    EXPECT_LT(low, 10);      // both ends of the range are reached in practice
    EXPECT_GT(high, 9990);
    EXPECT_EQ(GetRandom(0), 0);
}

namespace {
// Declared separately because GCC does not accept the attribute in this place on a definition. It
// lets the compiler check the arguments against the format.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...) {
    // One byte more than the limit, for the terminator, which the returned length leaves out.
    char out[maxFormattedBytes + 1];
    va_list args;
    va_start(args, format);
    size_t length = FormatText(out, format, args);
    va_end(args);
    EXPECT_EQ(length, std::strlen(out));
    return out;
}
}  // namespace

TEST(Format, FollowsPrintf) {
    EXPECT_EQ(Format("count=%d\n", 12), "count=12\n");
    EXPECT_EQ(Format("count=%d\nPress Enter Key\nbest record=%d", 0, -3),
              "count=0\nPress Enter Key\nbest record=-3");
}

TEST(Format, CutsAt2048BytesOnACharacterBoundary) {
    struct Case {
        size_t asciiBefore;  // ASCII bytes before the repeated character
        const char *repeated;
        size_t expectedLength;
    } cases[] = {
        {0, "a", 2048},
        {2047, "あ", 2047},  // a 3-byte character that would end at 2050: dropped whole
        {2046, "あ", 2046},
        {2045, "あ", 2048},  // ends exactly at the limit: kept
        {2047, "é", 2047},
        {2046, "é", 2048},
        {2044, "😀", 2048},
        {2045, "😀", 2045},
    };
    for (const Case &c : cases) {
        // With 2046 ASCII bytes, a 3-byte character would end at 2049, so the cut falls back to
        // 2046; with 2045 it ends at 2048 and stays.
        std::string text(c.asciiBefore, 'x');
        while (text.size() <= maxFormattedBytes + 8) text += c.repeated;
        // Passed as an argument, not as the format.
        std::string out = Format("%s", text.c_str());
        EXPECT_EQ(out.size(), c.expectedLength) << c.asciiBefore << " + " << c.repeated;
        EXPECT_EQ(out, text.substr(0, c.expectedLength));
    }
}

TEST(Format, DecodesUtf8AndReplacesMalformedBytes) {
    // The byte 0xFF can never start a sequence, and 0xE3 announces three bytes of which only two
    // are there. Each of the two faults yields one U+FFFD.
    const char *text = "A⇒\xff\xe3\x81";
    EXPECT_EQ(DecodeUtf8(&text), 0x41u);
    EXPECT_EQ(DecodeUtf8(&text), 0x21D2u);
    EXPECT_EQ(DecodeUtf8(&text), 0xFFFDu);
    EXPECT_EQ(DecodeUtf8(&text), 0xFFFDu);  // a truncated sequence stops at the terminator
    // The pointer stops on the terminator, not past it.
    EXPECT_EQ(*text, '\0');
}
