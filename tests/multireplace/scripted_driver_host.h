#pragma once
// A run driver's host for tests: the scripted run host, a set-up given by the
// test, and the window's parts the driver changes recorded as plain fields.
#include <string>
#include <vector>

#include "multireplace/RunDriver.h"
#include "multireplace/ZQConfig.h"
#include "scripted_run_host.h"

class ScriptedDriverHost : public ScriptedHostOf<TDriverHost> {
public:
    ZQSetup setup;
    std::string caption = TRunDriver::kStart;

    ZQSetup runSetup() override { return setup; }
    std::string configFileName() override { return {}; }
    std::vector<std::string> buildConfigText() override { return {}; }
    std::string startCaption() override { return caption; }
    void setStartCaption(const std::string& c) override { caption = c; }
    void showDestinationPage() override {}
    void setResetEnabled(bool) override {}
    void hideMenus(bool) override {}
    void setTabSetVisible(bool) override {}
    void shrinkForRun() override {}
    void restoreAfterRun() override {}
};
