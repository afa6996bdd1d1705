#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "multireplace/RunState.h"
#include "scripted_run_host.h"

using namespace std::chrono_literals;

namespace {

// A run state on a scripted host whose pump runs on every call, so a test
// reaches "inside" the window's messages with host.onPump.
struct RunFixture {
    ScriptedRunHost host;
    TRunState rs{&host};
    RunFixture() {
        rs.PumpInterval = 0ms;
        rs.FRunning = true;
    }
};

}  // namespace

TEST(RunStateAddResult, KeepsLinesUnlessNoResultsOutsideFindOnly) {
    struct Case {
        bool noResults, findOnly, kept;
    } cases[] = {
        {false, false, true},
        {true, false, false},
        {true, true, true},
        {false, true, true},
    };
    for (const auto& c : cases) {
        TRunState rs;
        rs.Options.FNoResults = c.noResults;
        rs.Options.FFindOnly = c.findOnly;
        EXPECT_EQ(rs.AddResult(" "), c.kept) << c.noResults << c.findOnly;
        EXPECT_EQ(rs.AddResult("C:\\src\\a.pas [Nothing Found]"), c.kept);
        if (c.kept) {
            EXPECT_EQ(rs.FResults, (std::vector<std::string>{" ", "C:\\src\\a.pas [Nothing Found]"}));
        } else {
            EXPECT_TRUE(rs.FResults.empty());
        }
    }
}

TEST(RunStateCheckCancel, CancelPressedDuringRunStopsAndStaysStopped) {
    RunFixture f;
    f.host.onPump = [&] { f.rs.FCancelRequested = true; };  // the Cancel button, pressed mid-run
    EXPECT_TRUE(f.rs.CheckCancel());
    EXPECT_FALSE(f.rs.FRunning);
    EXPECT_FALSE(f.rs.FCancelRequested);
    EXPECT_TRUE(f.rs.FCancelled);
    EXPECT_EQ(f.host.pumps, 1);

    // Already stopped: true again, without running messages.
    f.host.onPump = nullptr;
    EXPECT_TRUE(f.rs.CheckCancel());
    EXPECT_TRUE(f.rs.FCancelled);
    EXPECT_FALSE(f.rs.FRunning);
    EXPECT_EQ(f.host.pumps, 1);
}

TEST(RunStateCheckCancel, WithoutRequestClearsCancelledAndGoesOn) {
    RunFixture f;
    f.rs.FCancelled = true;  // left from an earlier run
    EXPECT_FALSE(f.rs.CheckCancel());
    EXPECT_FALSE(f.rs.FCancelled);
    EXPECT_TRUE(f.rs.FRunning);
    EXPECT_EQ(f.host.pumps, 1);
}

TEST(RunStateCheckCancel, StoppedRunClearsAPendingRequest) {
    // A question's Cancel (or Abort) cleared FRunning while a Cancel press was pending.
    RunFixture f;
    f.rs.FRunning = false;
    f.rs.FCancelRequested = true;
    EXPECT_TRUE(f.rs.CheckCancel());
    EXPECT_FALSE(f.rs.FCancelRequested);
    EXPECT_TRUE(f.rs.FCancelled);
    EXPECT_EQ(f.host.pumps, 0);
}

TEST(RunStateCheckCancel, ResetPressedInsideThePumpStopsAtOnce) {
    RunFixture f;
    f.host.onPump = [&] { f.rs.FRunning = false; };  // the Reset button
    EXPECT_TRUE(f.rs.CheckCancel());
    EXPECT_FALSE(f.rs.FRunning);
    EXPECT_TRUE(f.rs.FCancelled);
}

TEST(RunStateCheckCancel, PumpsAtMostEveryIntervalButTestsFlagsEveryCall) {
    ScriptedRunHost host;
    TRunState rs(&host);
    rs.FRunning = true;
    auto t0 = TRunState::Clock::time_point{} + 1h;
    auto now = t0;
    rs.Now = [&] { return now; };

    struct Step {
        std::chrono::milliseconds at;
        bool requestBefore;  // Cancel arrives some other way before the call
        bool stop;
        int pumpsAfter;
    } steps[] = {
        {0ms, false, false, 1},  // the first call of a run pumps
        {5ms, false, false, 1},
        {19ms, false, false, 1},
        {20ms, false, false, 2},
        {25ms, false, false, 2},
        {41ms, false, false, 3},
        {45ms, true, true, 3},  // no pump due, yet the request is seen
    };
    for (const auto& s : steps) {
        now = t0 + s.at;
        if (s.requestBefore) rs.FCancelRequested = true;
        EXPECT_EQ(rs.CheckCancel(), s.stop) << s.at.count();
        EXPECT_EQ(host.pumps, s.pumpsAfter) << s.at.count();
    }
}

TEST(RunStateCheckCancel, WithoutHostOnlyTestsTheFlags) {
    TRunState rs;
    rs.FRunning = true;
    EXPECT_FALSE(rs.CheckCancel());
    rs.FCancelRequested = true;
    EXPECT_TRUE(rs.CheckCancel());
    EXPECT_TRUE(rs.FCancelled);
}

TEST(RunStateLifecycle, SessionResetClearsResultsCountersAndFlags) {
    TRunState rs;
    rs.FRunning = rs.FCancelRequested = rs.FCancelled = true;
    rs.FLineCount = 5'000'000'000LL;  // counters are 64-bit
    rs.FChangeCount = 3'000'000'000LL;
    rs.FBytesDone = 6LL << 30;
    rs.AddResult("x");
    rs.FContextLines = {"     1: a"};

    rs.ZeroCounters();
    EXPECT_EQ(rs.FLineCount + rs.FChangeCount + rs.FBytesDone, 0);
    EXPECT_TRUE(rs.FRunning);
    EXPECT_EQ(rs.FResults.size(), 1u);

    rs.ClearSession();
    EXPECT_FALSE(rs.FRunning || rs.FCancelRequested || rs.FCancelled);
    EXPECT_TRUE(rs.FResults.empty());
}

TEST(RunStateProgress, ScaleKeepsEverySizeWithinTheBarRange) {
    struct Case {
        std::int64_t total;
        double scale;
        int max;
    } cases[] = {
        {0, 1.0, 0},
        {1, 1.0, 1},
        {65000, 1.0, 65000},
        {65001, 65001 / 65000.0, 65000},
        {5LL << 30, (5LL << 30) / 65000.0, 65000},  // past 2 and 4 GiB
        {1'000'000'007LL, 1'000'000'007LL / 65000.0, 65000},
    };
    for (const auto& c : cases) {
        double scale = TRunState::ScaleFor(c.total);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.total;
        EXPECT_EQ(TRunState::BarPosition(c.total, scale), c.max) << c.total;
    }
    EXPECT_EQ(TRunState::BarPosition(2'600'000'000LL, TRunState::ScaleFor(5'200'000'000LL)), 32500);
    // A file that grew after it was measured stays at the bar's end.
    EXPECT_EQ(TRunState::BarPosition(200000, TRunState::ScaleFor(100000)), 65000);
    EXPECT_EQ(TRunState::BarPosition(-5, 1.0), 0);
}
