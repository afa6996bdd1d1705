// Test main: headless Qt, pinned locale and time zone, unless a test sets its own.
#include <gtest/gtest.h>
#include <cstdlib>
#include "platform/application.h"

int main(int argc, char** argv) {
    if (!std::getenv("TEST_WITH_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
