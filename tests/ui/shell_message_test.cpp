// The message window: button order, places and results, Escape, plain text; the problem
// balloon; the progress window and the window behind it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/FakeOperator.h"
#include "ui/common/MessageWindow.h"
#include "ui/common/QtOperator.h"
#include "support/ModalAnswer.h"

using namespace focuvia;
using namespace focuvia::ui;

namespace {

// Checks the message window in layers: first the plain functions that give button places and
// styles, then the real MessageWindow run modally, then the QtOperator calls that show messages
// and progress, and last the hint balloon. The places are written out as numbers only in this
// first test; the widget test compares the window with messageButtons, so a changed formula fails
// here. The modal tests act through runWith, which prepares the action, runs exec and hands back
// the result code.
TEST(MessageButtons, OrderAndGapFormula) {
    struct Case {
        int buttons;
        std::vector<std::pair<QString, int>> placed;  // caption, left edge
    };
    // The numbers fit a button 73 wide with the same gap at the left edge as between buttons: two
    // give 65 and 65 + 73 + 65 = 203, four give 10 and then steps of 83. The order is Da, Nu,
    // Renunt, OK, folder.
    const Case cases[] = {
        {BtnOK, {{"&OK", 134}}},
        {BtnDa | BtnNu, {{"&Da", 65}, {"&Nu", 203}}},
        {BtnOK | BtnRenunt, {{"&Renunt", 65}, {"&OK", 203}}},
        {BtnDa | BtnNu | BtnRenunt, {{"&Da", 30}, {"&Nu", 133}, {"&Renunt", 236}}},
        {BtnOK | BtnRenunt | BtnNu | BtnDa, {{"&Da", 10}, {"&Nu", 93}, {"&Renunt", 176}, {"&OK", 259}}},
        {BtnOK | BtnFolder, {{"&OK", 46}, {"Deschide &folderul", 165}}},
        {0, {}},
    };
    for (const Case& c : cases) {
        const auto places = messageButtons(c.buttons);
        // A differing count has to stop the test, since the loop indexes c.placed by the size of
        // places.
        ASSERT_EQ(places.size(), c.placed.size()) << c.buttons;
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].caption, c.placed[i].first) << c.buttons;
            EXPECT_EQ(places[i].x, c.placed[i].second) << c.buttons;
            EXPECT_LE(places[i].x + places[i].width, kMessageButtonRow);
        }
    }
}

TEST(MessageStyles, CaptionsAndBands) {
    EXPECT_EQ(messageStyle(KindWarning).caption, "Atentie !");
    EXPECT_EQ(messageStyle(KindInfo).caption, "Informatie");
    EXPECT_EQ(messageStyle(KindQuestion).caption, "Confirmare");
    EXPECT_EQ(messageStyle(KindError).caption, "Eroare");
    // A number outside the four kinds above falls back to the error caption.
    EXPECT_EQ(messageStyle(7).caption, "Eroare");
    EXPECT_TRUE(messageStyle(KindError).beep);
    EXPECT_FALSE(messageStyle(KindInfo).beep);
    EXPECT_EQ(messageStyle(KindError).bandRight, QColor("#FFD5D5"));
    EXPECT_EQ(messageStyle(KindInfo).bandLeft, QColor("#0000BB"));
}

// Runs the window modally and acts on it once it is up.
int runWith(MessageWindow& w, const std::function<void(MessageWindow&)>& act) {
    // Prepared before exec, which blocks until the window ends; act is therefore expected to close
    // it.
    auto answer = focuvia::test::answerModal<MessageWindow>([&](MessageWindow*) { act(w); });
    const int result = w.exec();
    // Without this, a window that ended by itself could pass with a matching code.
    EXPECT_TRUE(answer->answered());
    return result;
}

TEST(MessageWindowWidget, ButtonsStandWhereTheFormulaSaysAndAnswer) {
    const std::pair<int, int> presses[] = {{0, ResultDa}, {1, ResultNu}, {2, ResultRenunt}, {3, ResultOK}};
    for (const auto& [index, result] : presses) {
        // A fresh window for each press, because a click ends the modal run.
        MessageWindow w("Titlu", "\rText", BtnDa | BtnNu | BtnRenunt | BtnOK, KindQuestion);
        const auto places = messageButtons(BtnDa | BtnNu | BtnRenunt | BtnOK);
        ASSERT_EQ(w.buttonWidgets().size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(w.buttonWidgets()[i]->x(), places[i].x);
            EXPECT_EQ(w.buttonWidgets()[i]->width(), kMessageButtonWidth);
            EXPECT_EQ(w.buttonWidgets()[i]->text(), places[i].caption);
        }
        // The index is copied under a new name because C++17 does not let a lambda capture a
        // structured binding.
        EXPECT_EQ(runWith(w, [i = index](MessageWindow& m) { m.buttonWidgets()[size_t(i)]->click(); }),
                  result);
    }
}

// Escape and closing the window both give ResultRenunt even where there is no Renunt button, so
// callers must expect that result from masks without it.
TEST(MessageWindowWidget, EscapeGivesTwoWhateverTheButtons) {
    // The casts give the braced list a single element type, which the range for needs.
    for (int buttons : {int(BtnDa | BtnNu), int(BtnOK), int(BtnDa | BtnNu | BtnOK)}) {
        MessageWindow w("T", "x", buttons, KindWarning);
        EXPECT_EQ(runWith(w, [](MessageWindow& m) { QTest::keyClick(&m, Qt::Key_Escape); }), ResultRenunt);
    }
    MessageWindow w("T", "x", BtnDa | BtnNu, KindQuestion);
    EXPECT_EQ(runWith(w, [](MessageWindow& m) { m.close(); }), ResultRenunt);
}

// Enter answers the default button: Da as a rule, Nu where the question asks for it. The
// flag adds no button.
TEST(MessageWindowWidget, EnterAnswersDaUnlessNuIsTheDefault) {
    MessageWindow usual("T", "\rContinuati?", BtnDa | BtnNu, KindQuestion);
    EXPECT_EQ(runWith(usual, [](MessageWindow& m) { QTest::keyClick(&m, Qt::Key_Return); }), ResultDa);
    MessageWindow careful("T", "\rContinuati?", BtnDa | BtnNu | BtnNuDefault, KindQuestion);
    ASSERT_EQ(careful.buttonWidgets().size(), 2u);
    // Index 0 is Da and index 1 is Nu, as without the flag: the default moves, the places do not.
    EXPECT_FALSE(careful.buttonWidgets()[0]->isDefault());
    EXPECT_TRUE(careful.buttonWidgets()[1]->isDefault());
    EXPECT_EQ(runWith(careful, [](MessageWindow& m) { QTest::keyClick(&m, Qt::Key_Return); }), ResultNu);
}

TEST(MessageWindowWidget, TextIsPlainWithLineBreaks) {
    MessageWindow w("<b>Titlu</b>", "\rLinia 1\r<i>nu e markup</i>", BtnOK, KindInfo);
    // QLabel's own default, Qt::AutoText, could take the tags for markup, so the plain format has
    // to be set.
    EXPECT_EQ(w.textLabel()->textFormat(), Qt::PlainText);
    // Each carriage return becomes a line feed, and the leading one stays as an empty first line.
    EXPECT_EQ(w.textLabel()->text(), "\nLinia 1\n<i>nu e markup</i>");
    // The caption comes from the kind; the title passed in goes to the MesajTitlu label.
    EXPECT_EQ(w.windowTitle(), "Informatie");
    auto* title = w.findChild<QLabel*>("MesajTitlu");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), "<b>Titlu</b>");
}

TEST(QtOperatorMessage, NoButtonsShowsNothing) {
    QtOperator op;
    // Returns at once with the code that Escape gives. A window shown here would block the test,
    // as nothing is prepared to answer it.
    EXPECT_EQ(op.message("T", "x", 0, KindInfo), ResultRenunt);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ProgressWindowTest, DisablesTheWindowBehindAndStopsAtTheMaximum) {
    QWidget behind;
    behind.resize(600, 300);
    behind.show();
    QtOperator op;
    op.setMainWindow(&behind);
    op.setProgressText("Recalculez...");
    op.setProgressMaximum(3);
    op.progressShow();
    ProgressWindow* p = op.progressWindow();
    ASSERT_TRUE(p->isVisible());
    EXPECT_EQ(p->size(), QSize(332, 65));
    EXPECT_EQ(p->descr()->text(), "Recalculez...");
    EXPECT_EQ(p->disabledWindow(), &behind);
    EXPECT_FALSE(behind.isEnabled());
    EXPECT_EQ(behind.cursor().shape(), Qt::WaitCursor);
    // Five steps against a maximum of 3: the two extra ones leave the bar at 3.
    for (int i = 0; i < 5; ++i) op.progressStep();
    EXPECT_EQ(p->bar()->value(), 3);
    op.progressShow();  // already shown: only back to 0
    EXPECT_EQ(p->bar()->value(), 0);
    // The disabled window must stay remembered over a second show, or hiding would not know which
    // one to enable.
    EXPECT_EQ(p->disabledWindow(), &behind);
    op.progressHide();
    EXPECT_FALSE(p->isVisible());
    EXPECT_TRUE(behind.isEnabled());
    EXPECT_NE(behind.cursor().shape(), Qt::WaitCursor);
    op.progressHide();  // hiding twice is harmless
    EXPECT_TRUE(behind.isEnabled());
}

TEST(ProblemHintTest, BalloonBesideTheFieldThenGone) {
    QWidget window;
    window.resize(400, 200);
    auto* field = new QWidget(&window);
    field->setGeometry(50, 40, 120, 24);
    window.show();
    auto* hint = new HintBalloon("Nu ati scris nicio parola!", field, 100);
    // The balloon deletes itself, and QPointer turns null when that happens, so the test can watch
    // it without owning it.
    QPointer<HintBalloon> alive(hint);
    hint->show();
    EXPECT_EQ(hint->width(), 300);
    EXPECT_EQ(hint->pos(), field->mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(hint->textLabel()->text(), "Nu ati scris nicio parola!");
    EXPECT_EQ(hint->textLabel()->textFormat(), Qt::PlainText);
    // It goes by itself; the bound only keeps a balloon that stays from hanging the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 60000));
}

}  // namespace
