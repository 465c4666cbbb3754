#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/paths.h"

int main(int argc, char** argv) {
    // Widgets tests run without a display; other tests only need the event loop.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    platform::setExecutableDirForTesting(PELLUX_BIN_DIR);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
