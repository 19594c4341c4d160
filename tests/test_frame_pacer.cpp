// The frame pacer against simulated displays: a simulated clock in which a
// vsync'd present blocks until the display's next vblank, sleeps wake a little
// late and now and then much later, and a pass takes a varying time to draw.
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

}  // namespace
