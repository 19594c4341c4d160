// The PNG and Ogg loaders, on good, missing, corrupt and oversized files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "fuzz/ogg_craft.h"
#include "headless.h"
#include "image_loader.h"
#include "log_file.h"
#include "platform.h"
#include "sound_mixer.h"
#include "sound_ogg_check.h"

namespace {

// A valid PNG whose header claims another size (with its checksum mended).
std::vector<unsigned char> PngClaimingSize(uint32_t width, uint32_t height) {
    // Starts from a real 2x2 file, so that only the header is untrue: the signature, the chunks
    // and the pixel data stay those of a whole PNG.
    WriteTestPng("small.png", 2, 2);
    std::vector<unsigned char> bytes = ReadBytes("small.png");
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height.
    for (int i = 0; i < 4; ++i) {
        // PNG stores numbers with the highest byte first. A width of 100000 is 0x000186A0, so
        // bytes 16 to 19 become 00, 01, 86 and A0.
        bytes[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12, which puts the checksum itself at 12 + 17 = 29. Left unmended, the file would be
    // refused for its checksum and the claimed size would go untested.
    uint32_t crc = crc32(0, bytes.data() + 12, 17);
    for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    return bytes;
}

}  // namespace

TEST(PngLoader, DecodesToRgbaWithAlpha) {
    ScratchFolder folder;
    WriteTestPng("a.png", 3, 2);
    DecodedImage image;
    std::string why;
    ASSERT_TRUE(LoadPngFile("a.png", image, why)) << why;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    // 3 x 2 pixels of 4 bytes each. It is an ASSERT because the lines below index into the pixels.
    ASSERT_EQ(image.rgba.size(), 24u);
    EXPECT_EQ(image.rgba[0], 200);
    EXPECT_EQ(image.rgba[3], 255);
}

// Each file fails in its own way, yet all must end alike: false, a reason given, and no pixels
// left in the image.
TEST(PngLoader, RefusesWhatItCannotRead) {
    ScratchFolder folder;
    WriteTestPng("good.png", 4, 4);
    std::vector<unsigned char> good = ReadBytes("good.png");
    WriteBytes("empty.png", {});
    WriteBytes("garbage.png", std::vector<unsigned char>(300, 0x5A));
    // Half the file still holds the whole signature, so it begins as a PNG and fails only further
    // on.
    WriteBytes("truncated.png", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2));
    // Believing this header would mean 100000 x 100000 x 4 = 40,000,000,000 bytes of pixels, more
    // than a 32-bit size can count.
    WriteBytes("huge.png", PngClaimingSize(100000, 100000));
    // Only the width is over the limit, by one pixel. With a height of 1 the area stays small, so
    // a limit on the area alone would not notice it.
    WriteBytes("wide.png", PngClaimingSize(maxImageSide + 1, 1));
    // The path exists but is no regular file. On Linux such a path can be opened for reading, and
    // only the read fails.
    std::filesystem::create_directory("folder.png");
    for (const char *path : {"missing.png", "empty.png", "garbage.png", "truncated.png", "huge.png",
                             "wide.png", "folder.png"}) {
        // The image and the reason are new for each path, so nothing left by an earlier one can
        // satisfy the checks.
        DecodedImage image;
        std::string why;
        EXPECT_FALSE(LoadPngFile(path, image, why)) << path;
        EXPECT_FALSE(why.empty()) << path;
        EXPECT_TRUE(image.rgba.empty()) << path;
    }
}

TEST(PngLoader, HeadlessLoadGivesMinusOneAndDrawsNothingForIt) {
    ScratchFolder folder;
    ResetHeadless();
    WriteTestPng("a.png", 2, 2);
    int good = LoadImageFile("a.png");
    int missing = LoadImageFile("missing.png");
    EXPECT_GE(good, 0);
    EXPECT_EQ(missing, -1);
    // Forgets what was recorded so far, so that the count below is of the two draws alone.
    ClearHeadlessCalls();
    // The missing image is drawn first. One recorded call with the good handle then shows that the
    // draw with -1 was dropped, not merely that one of the two got through.
    DrawRotatedImage(1, 2, 1.0, 0.0, missing, true, false);
    DrawRotatedImage(1, 2, 1.0, 0.0, good, true, false);
    ASSERT_EQ(GetHeadlessCalls().size(), 1u);
    EXPECT_EQ(GetHeadlessCalls()[0].handle, good);
    ResetHeadless();
}

TEST(OggLoader, OpensWithoutDecodingAndDescribesTheTrack) {
    ScratchFolder folder;
    ResetHeadless();
    WriteTestOgg("tone.ogg", 1.0, 22050, 1);
    std::string why;
    int sound = MixerLoadSound("tone.ogg", 3, why);
    ASSERT_GE(sound, 0) << why;
    SoundInfo info;
    ASSERT_TRUE(MixerGetSoundInfo(sound, info));
    EXPECT_EQ(info.rate, 22050);
    EXPECT_EQ(info.channels, 1);
    // Frames count moments in time, not samples: 1.0 s at 22050 Hz is 22050. The 3 voices are
    // those asked for at the load, as the track is far below 180 seconds.
    EXPECT_EQ(info.frames, 22050);
    EXPECT_EQ(info.voices, 3);
    ResetHeadless();
}

TEST(OggLoader, RefusesWhatItCannotRead) {
    ScratchFolder folder;
    ResetHeadless();
    WriteTestOgg("good.ogg", 0.5, 8000, 1);
    std::vector<unsigned char> good = ReadBytes("good.ogg");
    WriteBytes("empty.ogg", {});
    WriteBytes("garbage.ogg", std::vector<unsigned char>(5000, 0x4F));
    // The first page of a Vorbis stream holds only the 30-byte identification header: 27 + 1 + 30
    // = 58 bytes. A cut at 60 therefore leaves that page whole and the next one broken off after 2
    // bytes.
    WriteBytes("headers-only.ogg", std::vector<unsigned char>(good.begin(), good.begin() + 60));
    // A good file of another format under an .ogg name: the content has to decide, not the
    // extension.
    WriteTestPng("image.ogg", 2, 2);
    std::filesystem::create_directory("folder.ogg");
    for (const char *path : {"missing.ogg", "empty.ogg", "garbage.ogg", "headers-only.ogg", "image.ogg",
                             "folder.ogg"}) {
        std::string why;
        // The same path goes through both loaders: the mixer's, which also gives a reason, and
        // LoadSound, which has only the -1 to tell of the failure.
        EXPECT_EQ(MixerLoadSound(path, 3, why), -1) << path;
        EXPECT_FALSE(why.empty()) << path;
        EXPECT_EQ(LoadSound(path, 3), -1) << path;
    }
    ResetHeadless();
}

TEST(OggLoader, ATrackLongerThan180SecondsGetsOneVoice) {
    ScratchFolder folder;
    ResetHeadless();
    // 181 and 179 seconds lie on either side of the limit. Both loads ask for 3 voices, so only
    // the length can make the difference.
    WriteTestOgg("long.ogg", 181.0, 8000, 1, 200);
    WriteTestOgg("short.ogg", 179.0, 8000, 1, 200);
    std::string why;
    int longTrack = MixerLoadSound("long.ogg", 3, why);
    int shortTrack = MixerLoadSound("short.ogg", 3, why);
    SoundInfo info;
    ASSERT_TRUE(MixerGetSoundInfo(longTrack, info));
    EXPECT_EQ(info.voices, 1);
    ASSERT_TRUE(MixerGetSoundInfo(shortTrack, info));
    EXPECT_EQ(info.voices, 3);
    // With a single voice the second play has to take the one already sounding, so the count stays
    // at 1 where a track of 3 voices would reach 2.
    MixerPlay(longTrack);
    MixerPlay(longTrack);
    EXPECT_EQ(MixerCountSounding(longTrack), 1);  // a restart, not an overlap
    ResetHeadless();
}

namespace {

// Puts pages or whole streams end to end in the order given. A chained file is just streams one
// after another, and the cases below also use it to put pages in orders no encoder writes.
std::vector<unsigned char> Joined(const std::vector<std::vector<unsigned char>> &parts) {
    std::vector<unsigned char> all;
    for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A file's pages, each whole.
std::vector<std::vector<unsigned char>> Pages(const std::vector<unsigned char> &file) {
    // Walks from page to page by the lengths the headers give. It expects whole pages end to end,
    // as the crafted streams are; the lengths are not checked against the file's end, and a tail
    // shorter than a header is left out.
    std::vector<std::vector<unsigned char>> pages;
    for (size_t at = 0; at + 27 <= file.size();) {
        // A page is a 27-byte header, whose last byte counts the segments, then one length byte
        // for each segment, then the data. One segment of 30 bytes makes 27 + 1 + 30 = 58.
        size_t length = 27 + file[at + 26];
        for (int i = 0; i < file[at + 26]; ++i) length += file[at + 27 + i];
        pages.emplace_back(file.begin() + at, file.begin() + at + length);
        at += length;
    }
    return pages;
}

// Plays a loaded track to its end (a few seconds of output at most).
bool PlaysToItsEnd(int sound) {
    MixerSetOutputRate(44100);
    MixerPlay(sound);
    std::vector<float> out(2048);
    // At most 200 blocks of 1024 frames, 204,800 in all or about 4.6 s at 44100 Hz. The bound
    // makes a voice that never ends give false instead of hanging the test. Each block is fed
    // before it is rendered, since rendering takes what the feeding has decoded.
    for (int block = 0; block < 200 && MixerCountSounding(sound) > 0; ++block) {
        MixerFeed();
        MixerRender(out.data(), 1024);
    }
    return MixerCountSounding(sound) == 0;
}

}  // namespace

// Files that made libvorbis overflow its stack or ask for gigabytes, and the
// limits just past what the check allows: each is -1, with the reason.
TEST(OggLoader, RefusesSetupsAndChainsNoEncoderWrites) {
    ResetHeadless();
    std::vector<std::vector<unsigned char>> tooManyLinks;
    // The <= makes one link more than allowed. Each link gets another number, from 50 up, so that
    // it is the count that refuses the chain and not a repeated serial number.
    for (int i = 0; i <= maxOggStreams; ++i) tooManyLinks.push_back(CraftOggStream({CraftedBook{}}, 50 + i, 2));
    // Books of the largest size up to the limit of them all, and one entry more;
    // vectors likewise.
    std::vector<CraftedBook> fullBooks(maxFileBookEntries / maxBookEntries, CraftedBook{maxBookEntries});
    fullBooks.push_back(CraftedBook{1});
    // A book with vectors holds entries times dimensions values. At 8 dimensions each, these books
    // fill the file's allowance of values, and the book of one value added next goes past it.
    std::vector<CraftedBook> fullVectors(maxFileBookValues / (maxBookEntries * 8), CraftedBook{maxBookEntries, 8, true, 2});
    fullVectors.push_back(CraftedBook{1, 1, true, 2});
    // Two streams of three pages each (identification, the other headers, audio).
    std::vector<std::vector<unsigned char>> a = Pages(CraftOggStream({CraftedBook{}}, 1, 2));
    // A second stream of the same shape but another serial number, so that its pages can be mixed
    // with those of the first and still be told apart.
    std::vector<std::vector<unsigned char>> b = Pages(CraftOggStream({CraftedBook{}}, 2, 2));
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        // A part of the expected reason, which ties each case to the check that should catch it.
        const char *why;
    } cases[] = {
        {"one length-ordered book of 2^21 entries", CraftOggStream({CraftedBook{1 << 21}}, 1, 2), "entries"},
        {"256 books of 2^23 - 1 entries",
         CraftOggStream(std::vector<CraftedBook>(256, CraftedBook{(1 << 23) - 1}), 1, 2), "entries"},
        {"a chain of 30,000 tiny links", CraftOggChain(30000), "chained"},
        {"a chain one link too long", Joined(tooManyLinks), "chained"},
        {"a book one entry too large", CraftOggStream({CraftedBook{maxBookEntries + 1, 1, false}}, 1, 2), "entries"},
        {"books one entry too many in all", CraftOggStream(fullBooks, 1, 2), "entries in all"},
        {"a book of too many dimensions", CraftOggStream({CraftedBook{}, CraftedBook{4, maxBookDimensions + 1}}, 1, 2),
         "dimensions"},
        {"vectors of too many values", CraftOggStream(fullVectors, 1, 2), "values"},
        {"a book of 0 entries", CraftOggStream({CraftedBook{0}}, 1, 2), "empty"},
        // Pages out of the order Ogg has them in; libvorbisfile leaks on these.
        {"a stream starting inside another", Joined({a[0], a[1], b[0], b[1], b[2], a[2]}), "starts inside"},
        {"a page after its stream's end", Joined({a[0], a[1], a[2], a[2]}), "after the end"},
        {"a page of no stream", Joined({a[0], a[1], a[2], b[1], b[2]}), "no open stream"},
        {"two Vorbis streams side by side", Joined({a[0], b[0], a[1], b[1], a[2], b[2]}), "side by side"},
        {"a chained link of another codec only", Joined({a[0], a[1], a[2], CraftOtherStream(3)}), "without a Vorbis"},
        {"two chained links of one serial number", Joined({a[0], a[1], a[2], a[0], a[1], a[2]}), "serial number"},
        // libvorbisfile leaked when a later link's headers failed in its open.
        {"a chained link whose setup libvorbis refuses",
         Joined({a[0], a[1], a[2], CraftOggStream({CraftedBook{}}, 3, 2, false)}), "libvorbis cannot read"},
    };
    for (const Case &c : cases) {
        std::string why;
        EXPECT_EQ(MixerLoadSoundBytes(c.bytes, 3, why), -1) << c.name;
        // The -1 alone would also come from a refusal for some other cause, so the reason has to
        // name the right one.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
    // The 30,000 links are about 6 MB, as the file found in the wild.
    EXPECT_GT(cases[2].bytes.size(), 5u << 20);
    // Fewer than 400 bytes declare 2,097,152 entries, so the size of a file says nothing about the
    // memory its setup asks for.
    EXPECT_LT(cases[0].bytes.size(), 400u);
    ResetHeadless();
}

// The other side of the refusals above: files exactly at each limit must load and also play, so a
// check made too strict by one fails here.
TEST(OggLoader, LoadsWhatTheLimitsAllow) {
    ResetHeadless();
    std::vector<std::vector<unsigned char>> links;
    // The < gives exactly maxOggStreams links, one fewer than the chain refused above.
    for (int i = 0; i < maxOggStreams; ++i) links.push_back(CraftOggStream({CraftedBook{3, 1, false}}, 50 + i, 4));
    std::vector<std::vector<unsigned char>> a = Pages(CraftOggStream({CraftedBook{}}, 1, 2));
    // Pages of a stream that is not Vorbis. Laid between the pages of a, they are allowed, while
    // two Vorbis streams side by side are not.
    std::vector<std::vector<unsigned char>> other = Pages(CraftOtherStream(2));
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"books of the largest size, length-ordered and not",
         CraftOggStream({CraftedBook{maxBookEntries}, CraftedBook{maxBookEntries, 1, false},
                         CraftedBook{maxBookEntries, 2, true, 1}, CraftedBook{maxBookEntries, 2, true, 2}},
                        1, 20)},
        {"as many entries and vector values as a file may have",
         CraftOggStream(std::vector<CraftedBook>(maxFileBookEntries / maxBookEntries,
                                                 CraftedBook{maxBookEntries, static_cast<int>(maxFileBookValues / maxFileBookEntries), true, 2}),
                        1, 20)},
        {"the longest chain", Joined(links)},
        {"another codec's stream beside it", Joined({other[0], a[0], a[1], other[1], a[2]})},
        {"a book of the most dimensions", CraftOggStream({CraftedBook{}, CraftedBook{9, maxBookDimensions, true, 1}}, 1, 8)},
    };
    for (const Case &c : cases) {
        std::string why;
        int sound = MixerLoadSoundBytes(c.bytes, 3, why);
        ASSERT_GE(sound, 0) << c.name << ": " << why;
        // A load does not decode the track, so it is played through as well, to have its books
        // used on audio.
        EXPECT_TRUE(PlaysToItsEnd(sound)) << c.name;
    }
    ResetHeadless();
}

// Every setting of libvorbis's own encoder loads: qualities -1 to 10, mono
// and stereo, 8 to 48 kHz, from a synthesized tone over noise.
TEST(OggLoader, LoadsEveryOggencSetting) {
    ScratchFolder folder;
    ResetHeadless();
    // Without the encoder no .ogg file would be made and every later check would fail, so the test
    // ends here with the name of what is needed.
    ASSERT_EQ(std::system("command -v oggenc >/dev/null"), 0) << "oggenc (Debian's vorbis-tools) is needed";
    const int rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    for (int rate : rates) {
        for (int channels = 1; channels <= 2; ++channels) {
            // A fifth of a second, with the channels interleaved: at 44100 Hz in stereo, 8820
            // frames make 17,640 samples.
            std::vector<int16_t> samples(static_cast<size_t>(rate / 5) * channels);
            uint32_t noise = 12345;
            for (size_t i = 0; i < samples.size(); ++i) {
                // The unsigned product wraps at 2^32, which is well defined, and the seed is
                // fixed, so every run encodes the same noise.
                noise = noise * 1664525u + 1013904223u;
                // i / channels is the frame, so both channels get the same tone: in stereo,
                // samples 6 and 7 both belong to frame 3.
                double tone = std::sin(6.283185307179586 * 440.0 * static_cast<double>(i / channels) / rate);
                // The noise uses the upper 16 bits, divided by 8 to at most 4096 either way. With
                // the tone's 8000 the sum stays within 12,096, inside the range of an int16_t.
                samples[i] = static_cast<int16_t>(8000.0 * tone + static_cast<int16_t>(noise >> 16) / 8);
            }
            // The name carries the settings to the shell loop below, which cuts 44100_2.raw back
            // into rate 44100 and channels 2. A change to its form has to be made in both places.
            std::string raw = std::to_string(rate) + "_" + std::to_string(channels) + ".raw";
            // The stream is a temporary, closed at the end of the statement, so the file is
            // complete before the encoder reads it.
            std::ofstream(raw, std::ios::binary)
                .write(reinterpret_cast<const char *>(samples.data()), samples.size() * sizeof(int16_t));
        }
    }
    // All encodes side by side: a few seconds in all.
    ASSERT_EQ(std::system("for raw in *.raw; do rate=${raw%_*}; channels=${raw#*_}; channels=${channels%.raw};"
                          " for q in -1 0 1 2 3 4 5 6 7 8 9 10; do"
                          " oggenc -Q -r -B 16 -C $channels -R $rate -q $q -o q${q}_${raw%.raw}.ogg $raw & done;"
                          " done; wait"),
              0);
    // The largest of each figure over all files, gathered for the line printed at the end; nothing
    // is asserted on them.
    OggLayout most;
    int files = 0;
    for (int rate : rates) {
        for (int channels = 1; channels <= 2; ++channels) {
            for (int quality = -1; quality <= 10; ++quality) {
                // Has to match the name the shell loop gave the encoder, such as q-1_8000_1.ogg
                // for the lowest quality.
                std::string name = "q" + std::to_string(quality) + "_" + std::to_string(rate) + "_" +
                                   std::to_string(channels) + ".ogg";
                std::vector<unsigned char> bytes = ReadBytes(name);
                OggLayout layout;
                std::string why;
                EXPECT_TRUE(CheckOggVorbis(bytes.data(), bytes.size(), layout, why)) << name << ": " << why;
                most.largestBook = std::max(most.largestBook, layout.largestBook);
                most.bookEntries = std::max(most.bookEntries, layout.bookEntries);
                most.bookValues = std::max(most.bookValues, layout.bookValues);
                most.largestDimensions = std::max(most.largestDimensions, layout.largestDimensions);
                int sound = MixerLoadSoundBytes(bytes, 3, why);
                ASSERT_GE(sound, 0) << name << ": " << why;
                SoundInfo info;
                ASSERT_TRUE(MixerGetSoundInfo(sound, info));
                EXPECT_EQ(info.rate, rate) << name;
                EXPECT_EQ(info.channels, channels) << name;
                EXPECT_TRUE(PlaysToItsEnd(sound)) << name;
                // Frees each track before the next is loaded, so the 168 files do not pile up in
                // the mixer.
                MixerFreeAll();
                ++files;
            }
        }
    }
    // 7 rates, 2 channel counts and 12 qualities make 168 files, so a loop that skipped some could
    // not pass unnoticed.
    EXPECT_EQ(files, 7 * 2 * 12);
    std::printf("oggenc's largest codebook: %lld entries, %d dimensions; most in one file: %lld entries, %lld values\n",
                static_cast<long long>(most.largestBook), most.largestDimensions,
                static_cast<long long>(most.bookEntries), static_cast<long long>(most.bookValues));
    ResetHeadless();
}

// A refused track is logged with its reason, and the others still load.
TEST(OggLoader, ARefusedTrackIsLoggedAndTheRestLoad) {
    ScratchFolder folder;
    ResetHeadless();
    WriteBytes("hostile.ogg", CraftOggStream({CraftedBook{1 << 21}}, 1, 2));
    WriteTestOgg("good.ogg", 0.5, 8000, 1);
    CloseLogFile();  // an earlier test's log may still be open in its folder
    // The log is opened only after the scratch folder is in place, as Log.txt is read back from
    // there below.
    OpenLogFile();
    EXPECT_EQ(LoadSound("hostile.ogg", 3), -1);
    EXPECT_GE(LoadSound("good.ogg", 3), 0);
    // Closed before it is read, so that whatever was still buffered is in the file.
    CloseLogFile();
    std::vector<unsigned char> log = ReadBytes("Log.txt");
    std::string utf16;
    // The log is UTF-16 with the low byte first, so each ASCII letter is followed by a zero byte:
    // h is 68 00. The number in the text is the 1 << 21 entries crafted above.
    for (char c : std::string("hostile.ogg: codebook of 2097152 entries")) utf16 += std::string{c, '\0'};
    EXPECT_NE(std::string(log.begin(), log.end()).find(utf16), std::string::npos);
    ResetHeadless();
}
