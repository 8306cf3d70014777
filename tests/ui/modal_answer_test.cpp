// The widget tests' way of answering modal dialogs (support/ModalAnswer.h): the answer
// comes from inside the dialog's own loop however much the program does before it opens
// the dialog, only to a modal window of the type asked for, and only once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>

#include "support/ModalAnswer.h"

using focuvia::test::answerModal;

namespace {

TEST(ModalAnswer, AnswersTheModalDialogOfItsTypeOnceFromInsideItsLoop) {
    int calls = 0;
    bool wasVisible = false, wasActiveModal = false;
    auto answer = answerModal<QDialog>([&](QDialog* d) {
        ++calls;
        wasVisible = d->isVisible();
        wasActiveModal = QApplication::activeModalWidget() == d;
        d->accept();
    });
    // The program works through its events before it opens the dialog: nothing is answered.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QDialog shownNotModal;
    shownNotModal.show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(answer->answered());
    EXPECT_TRUE(shownNotModal.isVisible());

    QDialog modal;
    EXPECT_EQ(modal.exec(), QDialog::Accepted);
    EXPECT_TRUE(answer->answered());
    EXPECT_TRUE(wasVisible);
    EXPECT_TRUE(wasActiveModal);

    // Answered once: the next dialog of that type is someone else's to answer.
    QDialog next;
    auto other = answerModal<QDialog>([](QDialog* d) { d->reject(); });
    EXPECT_EQ(next.exec(), QDialog::Rejected);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(other->answered());
}

TEST(ModalAnswer, ADialogOfAnotherTypeIsLeftAlone) {
    auto files = answerModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    auto named = answerModal<QDialog>([](QDialog* d) { d->accept(); });
    QDialog plain;
    EXPECT_EQ(plain.exec(), QDialog::Accepted);
    EXPECT_FALSE(files->answered());
    EXPECT_TRUE(named->answered());
}

}  // namespace
