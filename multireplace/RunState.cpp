#include "multireplace/RunState.h"

#include <time.h>

#include <cmath>

namespace {
// The clock that steady_clock reads, at the resolution of the system's tick
// (a few milliseconds, far below the pump interval): it is read after every
// line, rule and hit, and the precise clock costs several times as much.
TRunState::Clock::time_point coarseNow() {
    timespec ts {};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return TRunState::Clock::now();
    return TRunState::Clock::time_point(std::chrono::duration_cast<TRunState::Clock::duration>(
        std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}
}  // namespace

void TRunState::pumpIfDue() {
    if (!host_) return;
    const Clock::time_point now = Now ? Now() : coarseNow();
    // CheckCancel comes after every hit and every rule: running the event loop
    // each time would cost more than the run itself.
    if (pumped_ && now - lastPump_ < PumpInterval) return;
    pumped_ = true;
    lastPump_ = now;
    host_->processMessages();
}

bool TRunState::CheckCancel() {
    if (!FRunning) {
        // A question's Cancel, Abort or the Reset button stopped the run.
        FCancelRequested = false;
        FCancelled = true;
        return true;
    }
    pumpIfDue();
    // The Reset button may have stopped the run inside the messages just run:
    // going on after that would start work the user has stopped.
    const bool stop = FCancelRequested || !FRunning;
    if (stop) {
        FRunning = false;
        FCancelled = true;
    } else {
        FCancelled = false;
    }
    FCancelRequested = false;
    return stop;
}

bool TRunState::AddResult(std::string_view line) {
    if (Options.FNoResults && !Options.FFindOnly) return false;
    FResults.append(line);
    return true;
}

void TRunState::ZeroCounters() {
    FLineCount = 0;
    FChangeCount = 0;
    FBytesDone = 0;
}

void TRunState::ClearSession() {
    FResults.clear();
    ZeroCounters();
    FCancelRequested = false;
    FRunning = false;
    FCancelled = false;
}

double TRunState::ScaleFor(std::int64_t bytes) {
    return bytes > ProgressRange ? static_cast<double>(bytes) / ProgressRange : 1.0;
}

int TRunState::BarPosition(std::int64_t bytes, double scale) {
    if (bytes <= 0 || !(scale > 0)) return 0;
    // The small allowance keeps bytes / (bytes / 65000) at 65000, not 64999.
    const double pos = std::floor(static_cast<double>(bytes) / scale + 1e-6);
    if (pos >= ProgressRange) return ProgressRange;
    return static_cast<int>(pos);
}
