// The main() of the test programs that do not bring their own (a test folder that needs a
// QApplication defines main() itself, and then this one is not linked in).
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
