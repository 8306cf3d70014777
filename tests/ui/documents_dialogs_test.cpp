// The document dialogs offscreen: the status entry and the fixed number, the checks with
// their hints at the field, Enter moving on and accepting in the last field, and what the
// dialogs remember from one use to the next.
#include "core/Settings.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "ui/Actions.h"
#include "ui/documents/DocumentDialogs.h"
#include "ui/fields/NumericEdit.h"
#include "support/ModalAnswer.h"
#include "ui/fields/NumericF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::FakeOperator;

namespace {

// Looks a child up by object name and type together, so a field that keeps its name but changes
// its class is reported as well. The check is an EXPECT because ASSERT works only in functions
// that return void; the name in the failure tells which lookup returned null.
template <typename T>
T* field(QWidget& dialog, const char* name) {
    T* f = dialog.findChild<T*>(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
}

// The caption is compared with its ampersand, so a changed shortcut letter also fails the lookup.
QPushButton* button(QWidget& dialog, const QString& text) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << text.toStdString();
    return nullptr;
}

// The first dialog lives in its own block and is destroyed before the second is built, so what the
// second shows must have been kept outside the dialog object.
TEST(DocumentDialogs, NumberingChecksEntriesAndRemembersItsChoices) {
    FakeOperator op;
    {
        docui::NumberingDialog d(op, nullptr);
        EXPECT_EQ(d.windowTitle(), "Numerotare Dispozitii");
        auto* entry = field<QComboBox>(d, "DoarDispozitiile");
        auto* nrFix = field<QCheckBox>(d, "NrFix");
        // setCurrentIndex does not emit activated, which Qt sends only for a choice by the user,
        // so the signal is emitted by hand and the index is set afterwards to match. Entry 1 ticks
        // the fixed number and entry 3 clears it again.
        emit entry->activated(1);
        entry->setCurrentIndex(1);
        EXPECT_TRUE(nrFix->isChecked());
        emit entry->activated(3);
        EXPECT_FALSE(nrFix->isChecked());
        emit entry->activated(1);
        entry->setCurrentIndex(1);
        // The range 1 to 5 is filled in but the first disposition number is left alone, so the
        // hint must point at NumericEdit3.
        field<NumericEdit>(d, "NumericEdit1")->setText("1");
        field<NumericEdit>(d, "NumericEdit2")->setText("5");
        button(d, "&Numeroteaza")->click();
        ASSERT_EQ(op.hints.size(), 1u);
        EXPECT_EQ(op.hints[0].text, "Numar incorect!");
        EXPECT_EQ(op.hints[0].field, "NumericEdit3");
        // Rejected is also the result of a dialog nobody has closed, so this shows only that the
        // click did not accept.
        EXPECT_EQ(d.result(), QDialog::Rejected);

        field<NumericEdit>(d, "NumericEdit3")->setText("100");
        field<QCheckBox>(d, "DelDisp")->setChecked(true);
        field<QDateEdit>(d, "DataDisp")->setDate(QDate(2021, 11, 20));
        QTest::keyClick(field<QDateEdit>(d, "DataDisp"), Qt::Key_Return);  // Enter in the date numbers
        EXPECT_EQ(d.result(), QDialog::Accepted);
        const docs::NumberingInput in = d.input();
        EXPECT_EQ(in.from, 1);
        EXPECT_EQ(in.to, 5);
        EXPECT_EQ(in.firstDisp, 100);
        EXPECT_EQ(in.entry, 1);
        EXPECT_TRUE(in.nrFix && in.delDisp);
    }
    // The range starts again from 0, while the date, the entry and the deletion box come back as
    // they were accepted above.
    docui::NumberingDialog again(op, nullptr);
    EXPECT_EQ(field<NumericEdit>(again, "NumericEdit1")->text(), "0");
    EXPECT_EQ(field<QDateEdit>(again, "DataDisp")->date(), QDate(2021, 11, 20));
    EXPECT_EQ(field<QComboBox>(again, "DoarDispozitiile")->currentIndex(), 1);
    EXPECT_TRUE(field<QCheckBox>(again, "DelDisp")->isChecked());
}

TEST(DocumentDialogs, EnterMovesToTheNextFieldAndAcceptsInTheLast) {
    FakeOperator op;
    docui::SeparateDialog d(op, nullptr);
    d.show();
    auto* disp0 = field<NumericF>(d, "Disp0");
    EXPECT_EQ(disp0->text(), "1");
    // 7 to 5 is a reversed range: Enter in the last field runs the check, gives the hint at Disp0
    // and leaves the dialog unaccepted. With Disp1 raised to 9 below, the same key accepts.
    disp0->setText("7");
    field<NumericF>(d, "Disp1")->setText("5");
    QTest::keyClick(field<QDateEdit>(d, "DataA"), Qt::Key_Return);
    ASSERT_EQ(op.hints.size(), 1u);
    EXPECT_EQ(op.hints[0].text, "Intervalul ales este incorect!");
    EXPECT_EQ(op.hints[0].field, "Disp0");
    EXPECT_NE(d.result(), QDialog::Accepted);
    field<NumericF>(d, "Disp1")->setText("9");
    // Enter in a field that is not the last only moves the focus. The dialog's own focusWidget()
    // is asked because it also answers when the window is not the active one.
    disp0->setFocus();
    QTest::keyClick(disp0, Qt::Key_Return);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.focusWidget(), field<NumericF>(d, "Disp1"));
    QTest::keyClick(field<QDateEdit>(d, "DataA"), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.input().disp0, 7);
    EXPECT_EQ(d.input().disp1, 9);
}

// Both dialogs share one operator, whose hints pile up: the first check can count a single hint,
// the second has to read the last one.
TEST(DocumentDialogs, ReferatRangeAndDatingChecks) {
    FakeOperator op;
    docui::ReferatDialog r(op, nullptr);
    field<NumericF>(r, "Cere0")->setText("4");
    field<NumericF>(r, "Cere1")->setText("3");
    button(r, "&Listeaza")->click();
    ASSERT_EQ(op.hints.size(), 1u);
    EXPECT_EQ(op.hints[0].text, "Interval incorect!");
    EXPECT_EQ(op.hints[0].field, "Cere0");

    docui::DatingDialog d(op, nullptr);
    EXPECT_EQ(field<QDateEdit>(d, "DataX")->date(), QDate::currentDate());
    field<NumericEdit>(d, "NumericEdit1")->setText("10");
    field<NumericEdit>(d, "NumericEdit2")->setText("2");
    button(d, "&Pune Data")->click();
    EXPECT_EQ(op.hints.back().text, "Intervalul ales este incorect!");
    EXPECT_EQ(op.hints.back().field, "NumericEdit1");
}

// The register's numbering button: cancelling the dialog still leaves the log entry; with
// no application shown only the hint appears.
TEST(DocumentActions, NumberingLogsEvenWhenCancelled) {
    test::TestFolders folders;
    Workplace& w = folders.workplace();
    QDir().mkpath(w.dataFolder);
    Database db;
    CreateMissingTables(db, w);
    Settings settings(w);
    FakeOperator op;
    AppContext ctx{w, db, settings, op, nullptr, {}};
    // The action is run by its name below, so it has to be registered first.
    actions::registerDocumentActions();
    // Counts the rows of the Log table afresh at each call, so the same lambda serves before and
    // after the action.
    auto logged = [&] {
        return db.query("SELECT ACTIUNE FROM " + Database::table(w.table("Log"))).rowCount();
    };

    // Without a request number in the arguments the action stops at the hint, before the dialog
    // and before the log entry.
    EXPECT_EQ(actions::runAction(actions::kNumberDispositions, ctx, {}).toBool(), false);
    EXPECT_EQ(op.lastHint(), "Nu aveti afisata nici o cerere!");
    EXPECT_EQ(logged(), 0);

    QString title;
    // The dialog is modal and holds runAction until it closes, so the answer has to be prepared
    // before the call.
    auto answer = test::answerModal<QDialog>([&](QDialog* d) {
        title = d->windowTitle();
        d->reject();
    });
    actions::runAction(actions::kNumberDispositions, ctx, {{"nrcrt", 1}});
    EXPECT_TRUE(answer->answered());
    EXPECT_EQ(title, "Numerotare Dispozitii");
    // The only row comes from the cancelled run, so the entry does not depend on the dialog being
    // accepted.
    ASSERT_EQ(logged(), 1);
    EXPECT_EQ(db.query("SELECT ACTIUNE FROM " + Database::table(w.table("Log"))).text(0, "ACTIUNE"),
              "Numerotare Dispozitii.");
    EXPECT_TRUE(op.messages.empty());
}

}  // namespace
