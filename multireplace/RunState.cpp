#include "multireplace/RunState.h"

#include <cmath>

void TRunState::pumpIfDue() {
    if (!host_) return;
    const Clock::time_point now = Now ? Now() : Clock::now();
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
