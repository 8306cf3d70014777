// The main() of the whole-program tests: the walk-through drives real windows, so this
// folder brings a QApplication (offscreen in the suite).
#include <QApplication>
#include <gtest/gtest.h>

#include "support/TestMachine.h"
#include "support/WidgetFonts.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    focuvia::test::pointOffscreenAtSystemFonts();
    QApplication app(argc, argv);
    focuvia::test::useSystemMessageFont();
    ::testing::InitGoogleTest(&argc, argv);
    focuvia::test::installTestMachine();
    return RUN_ALL_TESTS();
}
