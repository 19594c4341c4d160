// The frame pacer against simulated displays: a simulated clock in which a
// vsync'd present blocks until the display's next vblank, sleeps wake a little
// late and now and then much later, and a pass takes a varying time to draw;
// and a page's display frames, at which passes are shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame_pacer.h"

namespace {

constexpr int64_t ms = 1000000;
constexpr int64_t second = 1000 * ms;
constexpr double period = 1e9 / 60.0;

struct SimDisplay {
    const char *name;
    double reportedHz;  // its mode's rate as the system reports it
    double refreshHz;   // how often it really refreshes; 0: presents never wait
    bool vsyncKept;     // whether presents still wait for its vblank at the end
    int slotsLost;      // at most this many given up while a wrong mode is found out
};

struct Stall {
    int pass;        // this pass...
    int64_t extra;   // ...takes this much longer to draw
};

struct SimRun {
    std::vector<int64_t> shown;  // when each pass was let through to its present
    std::vector<int64_t> ready;  // when each pass was ready to be shown
    int64_t base = 0;
    bool vsyncAtEnd = false;
};

// A small deterministic generator, so that every run sees the same machine.
struct Lcg {
    uint64_t state = 12345;
    int64_t Below(int64_t limit) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int64_t>((state >> 33) % static_cast<uint64_t>(limit));
    }
};

SimRun Simulate(const SimDisplay &display, int64_t duration, const std::vector<Stall> &stalls = {}) {
    Lcg random;
    int64_t now = 5 * ms;  // start-up
    const int64_t vblankPhase = 1234567;
    const double vblankInterval = display.refreshHz > 0 ? 1e9 / display.refreshHz : 0;
    FramePacer pacer;
    bool vsync = StartFramePacer(pacer, now, true, display.reportedHz);
    SimRun run;
    run.base = pacer.base;
    for (int pass = 1; now < run.base + duration; ++pass) {
        now += 300000 + random.Below(400000);  // update and draw
        for (const Stall &stall : stalls)
            if (stall.pass == pass) now += stall.extra;
        run.ready.push_back(now);
        PacerWait wait = PlanPresent(pacer, now);
        if (now < wait.sleepUntil) {
            // A sleep wakes up to 50 us late, and one in 500 over a millisecond late.
            now = wait.sleepUntil + (random.Below(500) == 0 ? 1500000 : random.Below(50000));
        }
        now = std::max(now, wait.deadline);  // the spin
        run.shown.push_back(now);
        int64_t began = now;
        now += 150000;  // the copy to the window
        if (vsync && vblankInterval > 0) {
            double k = std::ceil((now - vblankPhase) / vblankInterval);
            now = vblankPhase + static_cast<int64_t>(std::ceil(k * vblankInterval));
        }
        if (NotePresentEnded(pacer, began, now)) vsync = false;
    }
    run.vsyncAtEnd = vsync;
    return run;
}

// The slot of the grid a time falls in: the last whose deadline has come.
int64_t SlotOf(const SimRun &run, int64_t time) {
    int64_t slot = (time - run.base) * 60 / second;
    while (run.base + (slot + 1) * second / 60 <= time) ++slot;
    return slot;
}

// No slot of the grid ever holds two passes: a late pass is never followed by
// extra ones to catch up.
void ExpectOnePassASlot(const SimRun &run, const char *name) {
    for (size_t i = 1; i < run.shown.size(); ++i)
        ASSERT_LT(SlotOf(run, run.shown[i - 1]), SlotOf(run, run.shown[i])) << name << ", pass " << i + 1;
}

const SimDisplay displays[] = {
    {"30 Hz", 30, 30, false, 0},
    {"50 Hz", 50, 50, false, 0},
    {"59.94 Hz", 59.94, 59.94, false, 0},
    {"60 Hz", 60, 60, false, 0},
    {"61 Hz", 61, 61, false, 0},
    {"75 Hz", 75, 75, false, 0},
    {"120 Hz", 120, 120, true, 0},
    {"144 Hz", 144, 144, true, 0},
    {"240 Hz", 240, 240, true, 0},
    {"144 Hz whose presents never wait", 144, 0, true, 0},
    // Modes reported faster than the display refreshes: measured, and vsync turned off.
    {"reported 120 Hz, refreshing at 59.94", 120, 59.94, false, 0},
    {"reported 144 Hz, refreshing at 61", 144, 61, false, 0},
    {"reported 150 Hz, refreshing at 75", 150, 75, false, 0},
    {"reported 120 Hz, refreshing at 30", 120, 30, false, 3},
};

TEST(FramePacer, SixtyPassesASecondOnEveryDisplay) {
    for (const SimDisplay &display : displays) {
        SimRun run = Simulate(display, 62 * second);
        ExpectOnePassASlot(run, display.name);
        EXPECT_LE(SlotOf(run, run.shown.back()) - static_cast<int64_t>(run.shown.size()), display.slotsLost)
            << display.name << ": slots given up";
        // A minute from the first second on (a misreported display is found out in it).
        std::vector<int64_t> minute;
        for (int64_t t : run.shown)
            if (t >= run.base + second && t < run.base + 61 * second) minute.push_back(t);
        EXPECT_EQ(minute.size(), 3600u) << display.name << ": " << minute.size() / 60.0 << " passes a second";
        std::vector<double> errors;
        for (size_t i = 1; i < minute.size(); ++i)
            errors.push_back(std::fabs((minute[i] - minute[i - 1]) - period) / 1e6);
        std::sort(errors.begin(), errors.end());
        ASSERT_FALSE(errors.empty()) << display.name;
        EXPECT_LT(errors[errors.size() * 99 / 100], 0.5) << display.name << ": p99 interval error (ms)";
        EXPECT_LT(errors.back(), 2.0) << display.name << ": largest interval error (ms)";
        EXPECT_EQ(run.vsyncAtEnd, display.vsyncKept) << display.name;
    }
}

TEST(FramePacer, NoVsyncWhereTheRendererHasNone) {
    FramePacer pacer;
    EXPECT_FALSE(StartFramePacer(pacer, 0, false, 240));
    EXPECT_FALSE(NotePresentEnded(pacer, 0, 40 * ms));
    EXPECT_TRUE(StartFramePacer(pacer, 0, true, 240));
}

TEST(FramePacer, ALatePassIsShownAtOnceAndOnlyWholeMissedSlotsAreGivenUp) {
    const struct {
        int64_t late;  // about: the pass's own drawing adds under a millisecond
        int64_t slotsGivenUp;
    } cases[] = {{4 * ms, 0}, {15 * ms, 0}, {17 * ms, 1}, {34 * ms, 2}, {40 * ms, 2}, {500 * ms, 30}};
    const SimDisplay display{"60 Hz", 60, 60, false, 0};
    for (const auto &c : cases) {
        const int stalled = 100;
        SimRun run = Simulate(display, 4 * second, {{stalled, second / 60 + c.late}});
        ExpectOnePassASlot(run, "stall");
        size_t i = stalled - 1;
        // The late pass goes at once; the next keeps the grid.
        EXPECT_EQ(run.shown[i], run.ready[i]) << c.late / ms << " ms late";
        int64_t nextSlot = SlotOf(run, run.shown[i + 1]);
        EXPECT_EQ(run.shown[i + 1], run.base + nextSlot * second / 60) << c.late / ms << " ms late";
        EXPECT_EQ(nextSlot - stalled - 1, c.slotsGivenUp) << c.late / ms << " ms late";
        // Every pass before and after sits on the grid, one to a slot, none made up.
        EXPECT_EQ(SlotOf(run, run.shown[i - 1]), stalled - 1);
        EXPECT_EQ(SlotOf(run, run.shown.back()) - static_cast<int64_t>(run.shown.size()), c.slotsGivenUp);
    }
}

TEST(FramePacer, ARestartStartsTheGridAfresh) {
    FramePacer pacer;
    StartFramePacer(pacer, 0, false, 60);
    EXPECT_EQ(PlanPresent(pacer, 1 * ms).deadline, second / 60);
    RestartFramePacer(pacer, 10 * second);  // after a pause
    PacerWait wait = PlanPresent(pacer, 10 * second + 1 * ms);
    EXPECT_EQ(wait.deadline, 10 * second + second / 60);
    EXPECT_LT(wait.sleepUntil, wait.deadline);
    EXPECT_GT(wait.sleepUntil, wait.deadline - 1 * ms);  // only the last tens of us spun
}

// A page shows a pass only at its display's frames: the browser's loop asks at
// each frame whether the waiting pass is due, and shows it from inside the
// frame. Here another pass is always ready at once, so that a frame that
// would take two is seen.
struct FrameCase {
    const char *name;
    double hz;
    int64_t jitter;       // each frame's time is off by up to this, either way
    int lateFrame;        // this frame comes 40 ms after the one before, the rest after it (0: none)
    int64_t gridOffset;   // where the grid starts after the first frame (0: at it, as the page starts it)
    int fewestFrames;     // frames each pass is shown for (until the next),
    int mostFrames;       // away from the late frame...
    int otherGaps;        // ...but for this many
};

struct FrameRun {
    std::vector<int64_t> frameTimes;
    std::vector<int> passesAt;        // passes shown at each frame
    std::vector<int> passFrames;      // the frame of each pass
};

FrameRun SimulateFrames(const FrameCase &c, int64_t duration) {
    Lcg random;
    const double interval = 1e9 / c.hz;
    FramePacer pacer;
    StartFramePacer(pacer, 0, false, 0);
    DisplayFrames frames;
    FrameRun run;
    double vsync = 3 * ms;
    for (int frame = 0;; ++frame) {
        if (c.lateFrame && frame == c.lateFrame) vsync += 40 * ms - interval;
        int64_t t = static_cast<int64_t>(vsync) + random.Below(2 * c.jitter + 1) - c.jitter;
        if (t >= duration) break;
        NoteDisplayFrame(frames, t);
        int64_t measured = PacingFrameInterval(frames);
        EXPECT_GE(measured, 0) << c.name << ", frame " << frame << ": too slow to pace";
        if (frame == 0) RestartFramePacer(pacer, t - second / 60 + c.gridOffset);
        int shown = 0;
        while (shown < 3 && PassDueAtFrame(pacer, t, measured > 0 ? measured : second / 60)) {
            ShowPassAtFrame(pacer, t);
            // The grid stays on the clock: a pass is shown at most half a frame
            // before its slot's time, and less than a slot after it.
            int64_t deadline = PacerDeadline(pacer, pacer.slot);
            EXPECT_LE(deadline, t + static_cast<int64_t>(interval / 2) + c.jitter) << c.name << ", frame " << frame;
            EXPECT_GT(deadline, t - second / 60) << c.name << ", frame " << frame;
            run.passFrames.push_back(frame);
            ++shown;
        }
        run.frameTimes.push_back(t);
        run.passesAt.push_back(shown);
        vsync += interval;
    }
    return run;
}

const FrameCase frameCases[] = {
    {"60 Hz", 60, 1 * ms, 0, 0, 1, 1, 0},
    {"60 Hz, a frame 40 ms late", 60, 1 * ms, 300, 0, 1, 1, 0},
    {"120 Hz", 120, 1 * ms, 0, 0, 2, 2, 0},
    {"120 Hz, a frame 40 ms late", 120, 1 * ms, 600, 0, 2, 2, 0},
    {"144 Hz", 144, 1 * ms, 0, 0, 2, 3, 0},
    {"144 Hz, a frame 40 ms late", 144, 1 * ms, 700, 0, 2, 3, 0},
    {"59.94 Hz", 59.94, 1 * ms, 0, 0, 1, 1, 0},
    {"60.02 Hz", 60.02, 1 * ms, 0, 0, 1, 1, 1},  // a frame without a new pass every 50 s
    {"75 Hz", 75, 1 * ms, 0, 0, 1, 2, 0},
    // Paced by the clock before (the page was hidden): the grid's phase is
    // anywhere, here half a frame off, which one frame without a pass mends.
    {"60 Hz, the grid half a frame off", 60, 1 * ms, 0, 8333333, 1, 1, 1},
};

TEST(FramePacer, EachPassShownAtTheDisplayFrameNearestItsTime) {
    for (const FrameCase &c : frameCases) {
        FrameRun run = SimulateFrames(c, 60 * second);
        ASSERT_GT(run.passFrames.size(), 1000u) << c.name;
        EXPECT_EQ(*std::max_element(run.passesAt.begin(), run.passesAt.end()), 1)
            << c.name << ": a frame ran two passes";
        auto nearLate = [&](int frame) { return c.lateFrame && frame >= c.lateFrame - 1 && frame <= c.lateFrame + 3; };
        int otherGaps = 0;
        for (size_t i = 1; i < run.passFrames.size(); ++i) {
            int gap = run.passFrames[i] - run.passFrames[i - 1];
            if (nearLate(run.passFrames[i])) continue;
            if (gap < c.fewestFrames || gap > c.mostFrames) ++otherGaps;
        }
        EXPECT_LE(otherGaps, c.otherGaps) << c.name << ": passes shown for other numbers of frames";
        if (c.hz == 60 && c.gridOffset == 0) {
            for (size_t frame = 0; frame < run.passesAt.size(); ++frame) {
                if (nearLate(static_cast<int>(frame))) continue;
                ASSERT_EQ(run.passesAt[frame], 1) << c.name << ", frame " << frame;
            }
        }
        // Every 10 s holds 600 passes, give or take the one a slightly slow
        // display cannot show.
        for (int64_t from = 0; from + 10 * second <= 60 * second; from += 10 * second) {
            int passes = 0;
            for (size_t frame = 0; frame < run.frameTimes.size(); ++frame) {
                int64_t t = run.frameTimes[frame];
                if (t >= from && t < from + 10 * second) passes += run.passesAt[frame];
            }
            EXPECT_NEAR(passes, 600, 1) << c.name << ", the 10 s from " << from / second << " s";
        }
    }
}

TEST(FramePacer, DisplayFrameIntervalIsMeasuredRobustly) {
    const struct {
        double hz;
        int64_t late;      // one frame, and all after it, this much later
        int missedOf3;     // frames of every three not seen (their pass outlasted them)
        double expectedMs; // -1: too slow to pace passes
    } cases[] = {{60, 0, 0, 1000 / 60.0},    {60, 40 * ms, 0, 1000 / 60.0}, {59.94, 0, 0, 1000 / 59.94},
                 {120, 0, 0, 1000 / 120.0},  {144, 0, 0, 1000 / 144.0},     {240, 25 * ms, 0, 1000 / 240.0},
                 {60, 0, 1, 1000 / 60.0},    {144, 0, 1, 1000 / 144.0},     {60, 0, 2, -1},
                 {50, 0, 0, -1},             {30, 0, 0, -1}};
    for (const auto &c : cases) {
        Lcg random;
        DisplayFrames frames;
        const double interval = 1e9 / c.hz;
        int seen = 0;
        for (int frame = 0; frame < 60; ++frame) {
            if (frame % 3 < c.missedOf3) continue;
            // Times to the millisecond, as some browsers give them: an
            // interval is then within a millisecond of the display's.
            int64_t t = 3 * ms + static_cast<int64_t>(frame * interval) + random.Below(1 * ms + 1) - ms / 2;
            if (frame >= 30) t += c.late;
            NoteDisplayFrame(frames, t);
            int64_t measured = PacingFrameInterval(frames);
            if (++seen == 1) {
                EXPECT_EQ(measured, 0) << c.hz << " Hz, unknown after one frame";
            } else if (seen > 9 && c.expectedMs < 0) {
                EXPECT_EQ(measured, -1) << c.hz << " Hz, frame " << frame;
            } else if (seen > 9) {
                EXPECT_NEAR(measured / 1e6, c.expectedMs, 1.0) << c.hz << " Hz, frame " << frame;
            }
        }
        // A pause of the display (a hidden page) is not an interval: measured afresh.
        NoteDisplayFrame(frames, frames.last + 2 * second);
        EXPECT_EQ(PacingFrameInterval(frames), 0) << c.hz << " Hz";
    }
}

TEST(FramePacer, AFrameShowsOnePassAtMost) {
    FramePacer pacer;
    StartFramePacer(pacer, 0, false, 0);
    const int64_t frame = second / 60;
    // A frame 10 ms late shows its pass; the next pass, though its time is
    // near, waits for the next frame.
    int64_t t = frame + 10 * ms;
    ASSERT_TRUE(PassDueAtFrame(pacer, t, frame));
    ShowPassAtFrame(pacer, t);
    EXPECT_FALSE(PassDueAtFrame(pacer, t, frame));
    t += frame;
    ASSERT_TRUE(PassDueAtFrame(pacer, t, frame));
    ShowPassAtFrame(pacer, t);
    EXPECT_EQ(pacer.slot, 2);
    // A frame 50 ms late shows one pass and gives up the slots it missed.
    t += 50 * ms;
    ASSERT_TRUE(PassDueAtFrame(pacer, t, frame));
    ShowPassAtFrame(pacer, t);
    EXPECT_EQ(pacer.slot, 5);
    EXPECT_FALSE(PassDueAtFrame(pacer, t, frame));
    // A pass is shown from the middle of the frame before its time and its own.
    StartFramePacer(pacer, 0, false, 0);
    EXPECT_FALSE(PassDueAtFrame(pacer, frame - frame / 2 - 1, frame));
    EXPECT_TRUE(PassDueAtFrame(pacer, frame - frame / 2, frame));
}

}  // namespace
