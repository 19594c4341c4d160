// The temporary files a record's replace leaves beside it: the names the
// system layers make, and the ones they sweep up again at start-up.
#include <gtest/gtest.h>

#include "temporary_names.h"

namespace {

TEST(TemporaryNames, MadeNamesAreKnownAgain) {
    unsigned char noise[temporaryTagLength];
    for (int seed = 0; seed < 50; ++seed) {
        FillNoiseFromSeed(static_cast<uint64_t>(seed), noise);
        std::string tag = TemporaryTag(noise);
        ASSERT_EQ(tag.size(), temporaryTagLength);
        std::string name = TemporaryName("セーブデータ1.dat", tag);
        EXPECT_EQ(name, ".セーブデータ1.dat." + tag + ".tmp");
        EXPECT_TRUE(IsTemporaryName(name, "セーブデータ1.dat")) << name;
        EXPECT_FALSE(IsTemporaryName(name, "セーブデータ2.dat")) << name;
    }
}

TEST(TemporaryNames, OnlyOurPatternIsSwept) {
    const struct {
        const char *name;
        bool ours;
    } cases[] = {
        {".record.dat.abcdefghij01.tmp", true},
        {".record.dat.12345.tmp", true},        // an older version's process number
        {".record.dat.4294967295.tmp", true},
        {".record.dat.12345678901.tmp", false},  // eleven digits: no process number
        {".record.dat.abcdefghij0.tmp", false},  // a letter short
        {".record.dat.abcdefghij012.tmp", false},
        {".record.dat.ABCDEFGHIJ01.tmp", false},
        {".record.dat..tmp", false},
        {".record.dat.abcdefghij01.tmp~", false},
        {"record.dat.abcdefghij01.tmp", false},
        {".record.dat.abcdefghij01", false},
        {"record.dat", false},
        {".other.dat.abcdefghij01.tmp", false},
    };
    for (const auto &entry : cases) EXPECT_EQ(IsTemporaryName(entry.name, "record.dat"), entry.ours) << entry.name;
}

}  // namespace
