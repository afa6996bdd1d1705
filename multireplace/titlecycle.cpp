/*
 * Builds the captions of one animation cycle in advance and moves through them by looking up the
 * caption now shown. No position is stored: stepTick finds its place from the caption passed in
 * and updates the two timer states. A restart tick turns stepping on, and the end of a cycle turns
 * it off and arms the next restart.
 */
#include "multireplace/titlecycle.h"

namespace {
char upperAZ(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

TitleAnimation::TitleAnimation(std::string written) : written_(std::move(written)) {
    std::string c = written_;
    for (std::size_t i = 1; i < c.size(); ++i) {
        const char up = upperAZ(c[i]);
        if (up == c[i]) continue;  // no case, or already in capitals: no step
        c[i] = up;
        cycle_.push_back(c);
    }
    capitals_ = c;
    // Takes the capitals back from the left: "Abc" gives the cycle "ABc", "ABC", "AbC", "Abc".
    for (std::size_t i = 1; i < c.size(); ++i) {
        if (c[i] == written_[i]) continue;
        c[i] = written_[i];
        cycle_.push_back(c);
    }
}

std::string TitleAnimation::stepTick(const std::string& caption) {
    std::size_t next = 0;
    if (caption == written_) {
        restart.enabled = false;  // the first tick of a cycle
        next = 0;
    } else {
        next = cycle_.size();  // not part of the cycle: end it
        // The last caption is left out of the search because it equals written_, which was handled
        // above.
        for (std::size_t i = 0; i + 1 < cycle_.size(); ++i)
            if (cycle_[i] == caption) {
                next = i + 1;
                break;
            }
    }
    if (next >= cycle_.size() || cycle_[next] == written_) {
        step = {false, 200};
        restart = {true, 60000};
        return written_;
    }
    if (cycle_[next] == capitals_) step.interval = 2000;  // the capitals stand longer
    else if (caption == capitals_) step.interval = 200;
    return cycle_[next];
}

void TitleAnimation::restartTick() {
    step.enabled = true;
    restart.enabled = false;
}

void TitleAnimation::pageChanged(std::int32_t& pageChanges, bool aboutShowing) {
    if (pageChanges < 3) {
        restart = {true, 500};
        ++pageChanges;
        return;
    }
    step = {false, 200};
    restart = aboutShowing ? TimerState{true, 1000} : TimerState{false, restart.interval};
}
