#pragma once
// A run driver's host for tests: the scripted run host, a set-up given by the
// test, and the window's parts the driver changes recorded as plain fields;
// and a fixture that runs the driver over folders src and dest of drive C:.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/fixture.h"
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

class DriverRunTest : public ::testing::Test {
protected:
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    ScriptedDriverHost host;
    TRunState run{&host};
    TRunDriver driver{run, host};

    void SetUp() override {
        tree.mkdir("src");
        tree.mkdir("dest");
        run.PumpInterval = std::chrono::milliseconds(0);
        host.setup.sourcePath = "C:\\src";
        host.setup.destPath = "C:\\dest";
    }
};
