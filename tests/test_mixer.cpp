// Voices, their round-robin and stop, and the mixing arithmetic.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "headless.h"
#include "sound_mixer.h"

namespace {

// Renders frames in buffer-sized steps, feeding as the real feeder would.
std::vector<float> Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    for (int done = 0; done < frames; done += 512) {
        while (MixerFeed()) {
        }
        MixerRender(out.data() + done * 2, std::min(512, frames - done));
    }
    return out;
}

double Peak(const std::vector<float> &samples) {
    double peak = 0;
    for (float s : samples) peak = std::max(peak, static_cast<double>(std::fabs(s)));
    return peak;
}

// Frequency of the left channel by counting upward zero crossings.
double Frequency(const std::vector<float> &samples, int rate) {
    int crossings = 0;
    for (size_t i = 2; i < samples.size(); i += 2)
        if (samples[i - 2] < 0 && samples[i] >= 0) ++crossings;
    return crossings * static_cast<double>(rate) / (samples.size() / 2);
}

struct MixerTest : ::testing::Test {
    ScratchFolder folder;
    void SetUp() override { ResetHeadless(); }
    void TearDown() override { ResetHeadless(); }
    int Load(const char *path, double seconds, int rate, int channels) {
        WriteTestOgg(path, seconds, rate, channels);
        std::string why;
        int sound = MixerLoadSound(path, 3, why);
        EXPECT_GE(sound, 0) << why;
        return sound;
    }
};

}  // namespace

TEST_F(MixerTest, EachPlayTakesTheNextVoiceAndStopSilencesThemAll) {
    int sound = Load("tone.ogg", 1.0, 22050, 1);
    const int expected[] = {1, 2, 3, 3, 3};
    for (int count : expected) {
        MixerPlay(sound);
        EXPECT_EQ(MixerCountSounding(sound), count);
    }
    MixerStop(sound);
    EXPECT_EQ(MixerCountSounding(sound), 0);
    MixerSetOutputRate(44100);
    EXPECT_EQ(Peak(Render(2048)), 0.0);
}

TEST_F(MixerTest, ConvertsRateAndChannelsToTheDevice) {
    int mono = Load("mono.ogg", 1.0, 22050, 1);
    MixerSetOutputRate(48000);
    MixerPlay(mono);
    std::vector<float> out = Render(24000);
    EXPECT_NEAR(Peak(out), 0.5, 0.05);
    EXPECT_NEAR(Frequency(out, 48000), 440.0, 5.0);
    for (size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out[i], out[i + 1]);  // mono on both sides
}

TEST_F(MixerTest, OverlappingVoicesAddUpAndEndWithTheirTrack) {
    int sound = Load("tone.ogg", 0.25, 44100, 2);
    MixerSetOutputRate(44100);
    MixerPlay(sound);
    std::vector<float> one = Render(4096);
    MixerStop(sound);
    MixerPlay(sound);
    MixerPlay(sound);
    std::vector<float> two = Render(4096);
    for (size_t i = 0; i < one.size(); ++i)
        if (std::fabs(2 * one[i]) < 0.95f) {  // below the clamp
            ASSERT_NEAR(two[i], 2 * one[i], 1e-5) << i;
        }
    Render(44100 / 4);
    EXPECT_EQ(MixerCountSounding(sound), 0);
}

TEST_F(MixerTest, PauseHoldsThePlaceAndResumes) {
    int sound = Load("tone.ogg", 1.0, 44100, 1);
    MixerSetOutputRate(44100);
    MixerPlay(sound);
    std::vector<float> straight = Render(8192);
    MixerStop(sound);
    MixerPlay(sound);
    std::vector<float> first = Render(4096);
    MixerSetPaused(true);
    EXPECT_EQ(Peak(Render(4096)), 0.0);
    MixerSetPaused(false);
    std::vector<float> rest = Render(4096);
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(first, straight);
}

TEST_F(MixerTest, AStartingVoiceIsNotAnUnderrun) {
    int sound = Load("tone.ogg", 1.0, 44100, 1);
    MixerSetOutputRate(44100);
    MixerPlay(sound);
    std::vector<float> out(1024);
    MixerRender(out.data(), 512);  // before any feeding: silence, nothing lost
    EXPECT_EQ(Peak(out), 0.0);
    Render(8192);
    EXPECT_EQ(MixerUnderruns(), 0u);
}

// A stop fades each sounding voice out over a few milliseconds instead of
// cutting the wave mid-cycle (a click), and the track is silent after it.
TEST_F(MixerTest, AStopFadesOutWithoutAClick) {
    const int rate = 44100;
    int sound = Load("tone.ogg", 1.0, rate, 1);
    MixerSetOutputRate(rate);
    MixerPlay(sound);
    // Play on until the wave is near its crest, where a cut would jump the most.
    std::vector<float> before = Render(4096);
    while (std::fabs(before[before.size() - 2]) < 0.4f) {
        std::vector<float> more = Render(1);
        before.insert(before.end(), more.begin(), more.end());
    }
    double largestStep = 0;
    for (size_t i = 2; i < before.size(); i += 2)
        largestStep = std::max(largestStep, static_cast<double>(std::fabs(before[i] - before[i - 2])));
    MixerStop(sound);
    EXPECT_EQ(MixerCountSounding(sound), 0);
    std::vector<float> after = Render(rate / 10);
    // From the last sample before the stop on, no step is much larger than
    // the tone's own steepest: a cut would jump by about 0.4 at once.
    float last = before[before.size() - 2];
    double stepAfter = 0;
    size_t lastSound = 0;
    for (size_t i = 0; i < after.size(); i += 2) {
        stepAfter = std::max(stepAfter, static_cast<double>(std::fabs(after[i] - last)));
        last = after[i];
        if (after[i] != 0.0f) lastSound = i / 2;
    }
    EXPECT_LT(stepAfter, largestStep + 0.01) << "tone's own largest step " << largestStep;
    EXPECT_GT(lastSound, static_cast<size_t>(rate / 1000));  // it fades, it does not cut
    EXPECT_LT(lastSound, static_cast<size_t>(rate / 100));   // and is over within 10 ms
    EXPECT_EQ(Peak(std::vector<float>(after.begin() + rate / 50, after.end())), 0.0);
    EXPECT_EQ(MixerCountSounding(sound), 0);
}

// The page's music arrives after the game has started: a play asked for
// before the file came starts it then, a stop since keeps it silent.
TEST_F(MixerTest, AnAwaitedTrackSoundsOnceItArrivesIfItWasPlayedAndNotStopped) {
    struct Case {
        const char *name;
        bool play, stop;
        int sounding;
    };
    const Case cases[] = {
        {"never played", false, false, 0},
        {"played", true, false, 1},
        {"played, then stopped", true, true, 0},
    };
    WriteTestOgg("late.ogg", 1.0, 44100, 1);
    MixerSetOutputRate(44100);
    for (const Case &c : cases) {
        ResetHeadless();
        std::string why;
        int sound = MixerAddAwaitedSound(3, why);
        ASSERT_GE(sound, 0) << why;
        if (c.play) MixerPlay(sound);
        if (c.stop) MixerStop(sound);
        EXPECT_EQ(MixerCountSounding(sound), 0) << c.name;
        EXPECT_EQ(Peak(Render(1024)), 0.0) << c.name;
        CheckedSound checked;
        ASSERT_TRUE(MixerReadSound("late.ogg", checked, why)) << why;
        ASSERT_TRUE(MixerFillSound(sound, std::move(checked), why)) << why;
        EXPECT_EQ(MixerCountSounding(sound), c.sounding) << c.name;
        EXPECT_EQ(Peak(Render(4096)) > 0.1, c.sounding > 0) << c.name;
        SoundInfo info;
        EXPECT_TRUE(MixerGetSoundInfo(sound, info));
        EXPECT_EQ(info.voices, 3);
        // Filled once: a second file is refused.
        ASSERT_TRUE(MixerReadSound("late.ogg", checked, why)) << why;
        EXPECT_FALSE(MixerFillSound(sound, std::move(checked), why)) << c.name;
    }
}
