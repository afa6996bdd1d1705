#pragma once
// A run host for tests: records what a run shows, answers questions and
// message boxes from queues, and runs a test's own code inside each pump of
// window messages (where a button press would arrive). ScriptedHostOf puts
// the same on another host interface (the run driver's).
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "multireplace/RunState.h"

template <class Base>
class ScriptedHostOf : public Base {
public:
    // Everything shown, in order: "pump", "confirm: <question>",
    // "message: <text>", "memo-clear", "memo: <line>", "hint: <text>",
    // "label <n>: <caption>", "show <bar>: 0/1", "max <bar>: <n>", "pos <bar>: <n>".
    std::vector<std::string> log;

    std::deque<TConfirmAnswer> confirmAnswers;  // without one: Cancel
    std::deque<int> messageAnswers;             // without one: the first button of the set
    std::function<void()> onPump;               // runs inside each pump

    int pumps = 0;
    std::vector<std::string> questions;
    std::vector<std::string> messages;
    std::vector<std::string> memo;
    std::string hint;
    std::map<TProcessLabel, std::string> labels;
    struct Bar {
        bool visible = false;
        int max = 100;
        int position = 0;
    };
    std::map<TProgressBar, Bar> bars;

    void processMessages() override {
        ++pumps;
        log.push_back("pump");
        if (onPump) onPump();
    }
    TConfirmAnswer confirm(const std::string& question) override {
        questions.push_back(question);
        log.push_back("confirm: " + question);
        if (confirmAnswers.empty()) return TConfirmAnswer::Cancel;
        TConfirmAnswer a = confirmAnswers.front();
        confirmAnswers.pop_front();
        return a;
    }
    int messageBox(const std::string& text, MsgDlgType, int buttons) override {
        messages.push_back(text);
        log.push_back("message: " + text);
        if (!messageAnswers.empty()) {
            int a = messageAnswers.front();
            messageAnswers.pop_front();
            return a;
        }
        static const std::pair<int, int> order[] = {{mbYes, mrYes}, {mbOK, mrOk},       {mbAbort, mrAbort},
                                                   {mbRetry, mrRetry}, {mbIgnore, mrIgnore}, {mbNo, mrNo},
                                                   {mbCancel, mrCancel}, {mbAll, mrAll}};
        for (auto [button, result] : order)
            if (buttons & button) return result;
        return mrOk;
    }
    void clearMemo() override {
        memo.clear();
        log.push_back("memo-clear");
    }
    void addMemoLine(const std::string& line) override {
        memo.push_back(line);
        log.push_back("memo: " + line);
    }
    void setHint(const std::string& text) override {
        hint = text;
        log.push_back("hint: " + text);
    }
    void setLabel(TProcessLabel label, const std::string& caption) override {
        labels[label] = caption;
        log.push_back("label " + std::to_string(static_cast<int>(label)) + ": " + caption);
    }
    void showProgress(TProgressBar bar, bool visible) override {
        bars[bar].visible = visible;
        log.push_back("show " + barName(bar) + ": " + (visible ? "1" : "0"));
    }
    void setProgressMax(TProgressBar bar, int max) override {
        bars[bar].max = max;
        log.push_back("max " + barName(bar) + ": " + std::to_string(max));
    }
    void setProgress(TProgressBar bar, int position) override {
        bars[bar].position = position;
        log.push_back("pos " + barName(bar) + ": " + std::to_string(position));
    }

protected:
    static std::string barName(TProgressBar bar) { return bar == TProgressBar::File ? "file" : "total"; }
};

using ScriptedRunHost = ScriptedHostOf<TRunHost>;
