// What the ZQ benchmark programs share: a run's host without a window, which
// answers every verify question Yes and the same-directory warning Yes, and
// shows nothing. A program overrides what it wants to see.
#pragma once

#include <string>
#include <vector>

#include "multireplace/RunDriver.h"

class QuietDriverHost : public TDriverHost {
public:
    ZQSetup setup;

    void processMessages() override {}
    TConfirmAnswer confirm(const std::string&) override { return TConfirmAnswer::Yes; }
    int messageBox(const std::string&, MsgDlgType, int buttons) override {
        if (buttons == mbYesNo) return mrYes;  // the same-directory warning
        return (buttons & mbIgnore) ? mrIgnore : mrOk;
    }
    void clearMemo() override {}
    void addMemoLine(const std::string&) override {}
    void addMemoLines(const std::vector<std::string>&) override {}
    void addMemoResults(const plat::LineStore&) override {}  // the window shows the list where it lies
    void setHint(const std::string&) override {}
    void setLabel(TProcessLabel, const std::string&) override {}
    void showProgress(TProgressBar, bool) override {}
    void setProgressMax(TProgressBar, int) override {}
    void setProgress(TProgressBar, int) override {}

    ZQSetup runSetup() override { return setup; }
    std::string configFileName() override { return {}; }
    std::vector<std::string> buildConfigText() override { return {}; }
    std::string startCaption() override { return caption_; }
    void setStartCaption(const std::string& caption) override { caption_ = caption; }
    void showDestinationPage() override {}
    void setResetEnabled(bool) override {}
    void hideMenus(bool) override {}
    void setTabSetVisible(bool) override {}
    void shrinkForRun() override {}
    void restoreAfterRun() override {}

protected:
    std::string caption_ = TRunDriver::kStart;
};
