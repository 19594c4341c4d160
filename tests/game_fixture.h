// Runs the game on the headless backend in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "game_state.h"
#include "headless.h"
#include "main_loop.h"

struct HeadlessGame : ::testing::Test {
    ScratchFolder folder;
    void SetUp() override { ResetHeadless(); }
    void TearDown() override {
        EndGame();
        ResetHeadless();
    }
    // Starts the game with the default set of (tiny) assets.
    void Start(bool withAssets = true) {
        if (withAssets) WriteGameAssets();
        ASSERT_EQ(StartGame(), 0);
        ClearHeadlessCalls();
    }
    // Holds keys during the next pass only.
    void Press(std::initializer_list<int> keys) {
        for (int key : keys) HoldHeadlessKey(GetHeadlessPass() + 1, GetHeadlessPass() + 1, key);
    }
    void Pass(int count = 1) {
        for (int i = 0; i < count; ++i) ASSERT_EQ(RunFramePass(), 0);
    }
    std::vector<HeadlessCall> CallsOf(HeadlessCallKind kind) const {
        std::vector<HeadlessCall> found;
        for (const HeadlessCall &call : GetHeadlessCalls())
            if (call.kind == kind) found.push_back(call);
        return found;
    }
};
