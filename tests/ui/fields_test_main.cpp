// The main() of the widget test program: widgets need a QApplication (offscreen in the
// suite), so this folder brings its own instead of the default test main.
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
