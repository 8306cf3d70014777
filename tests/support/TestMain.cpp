// The main() of the test programs that do not bring their own (a test folder that needs a
// QApplication defines main() itself, and then this one is not linked in).
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/TestMachine.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    focuvia::test::installTestMachine();
    return RUN_ALL_TESTS();
}
