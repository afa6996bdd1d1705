#pragma once
// The title animation of the About page as a state machine: the captions of
// one cycle and the states of its two timers (the step timer and the restart
// timer). The window applies the states to real timers; tests step it directly.
#include <cstdint>
#include <string>
#include <vector>

class TitleAnimation {
public:
    struct TimerState {
        bool enabled;
        int interval;  // milliseconds
        bool operator==(const TimerState&) const = default;
    };

    explicit TitleAnimation(std::string written);

    const std::string& written() const { return written_; }
    // The captions one cycle runs through after the written form: each letter
    // from the second on upper-cased in turn, then given back its written case
    // in turn, the last caption being the written form again.
    const std::vector<std::string>& cycle() const { return cycle_; }

    TimerState step{false, 200};      // one caption per tick
    TimerState restart{true, 60000};  // starts the next cycle

    // A tick of the step timer: the caption that follows `caption`.
    std::string stepTick(const std::string& caption);
    // A tick of the restart timer.
    void restartTick();
    // A page change of either notebook. The first three (counted in
    // pageChanges) start a cycle half a second later; later ones stop the
    // cycle (the caption to show is the written form) and start one a second
    // later when the About page is showing.
    void pageChanged(std::int32_t& pageChanges, bool aboutShowing);

private:
    std::string written_;
    std::string capitals_;
    std::vector<std::string> cycle_;
};
