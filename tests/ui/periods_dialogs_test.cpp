// The month window, the add-month dialog, the month picker and the payment-month chooser,
// offscreen, with a scripted operator.
#include "core/Settings.h"
#include "periods/months/Months.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "ui/Actions.h"
#include "ui/fields/NumericEdit.h"
#include "ui/fields/NumericF.h"
#include "ui/periods/MonthPicker.h"
#include "ui/periods/MonthWindow.h"

#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::FakeOperator;

namespace {

// Drives the month dialogs against a test folder, with a fake operator in place of message boxes
// and hints. The fixture ties folder, settings, database and operator into one AppContext, which
// the month window works on; the smaller dialogs take just the operator. Tests prepare the month
// list and the working month before building a window, click its buttons, then compare the window,
// the files, the settings and the recorded hints. Months reported back to the main window gather
// in shownMonths.
class PeriodsUiTest : public ::testing::Test {
protected:
    const Workplace& w() const { return folders.workplace(); }

    test::TestFolders folders;
    Settings settings{folders.workplace()};
    Database db;
    FakeOperator op;
    QStringList shownMonths;
    // Built from the members above it, and members are initialised in the order they are declared,
    // so it has to stay below them.
    AppContext ctx{folders.workplace(), db, settings, op, nullptr,
                   [this](const QString& m) { shownMonths << m; }};
};

TEST_F(PeriodsUiTest, PickerOffersTheListWithoutTheWorkingMonthAndTheImports) {
    // The working month 12.2023 is left out and the two imports follow the remaining month, so two
    // stored months still give three entries.
    const auto entries = months::pickerEntries({"12.2023", "11.2023"}, "12.2023", true);
    MonthPickerDialog dlg(op, entries, "Copiere cereri");
    EXPECT_EQ(dlg.windowTitle(), "Copiere cereri");
    ASSERT_EQ(dlg.list()->count(), 3);
    EXPECT_EQ(dlg.list()->currentText(), "11.2023");
    EXPECT_EQ(dlg.list()->itemText(1), "Import VMG");
    EXPECT_EQ(dlg.list()->itemText(2), "Import ASF");
    dlg.list()->setCurrentIndex(2);
    dlg.chooseButton()->click();
    ASSERT_TRUE(dlg.result().has_value());
    EXPECT_EQ(dlg.result()->key, months::kImportAsfKey);
    EXPECT_EQ(dlg.result()->text, "Import ASF");
}

TEST_F(PeriodsUiTest, PickerWithNothingToChooseSaysSo) {
    // The only stored month is the working month and the imports are off, so the list is empty and
    // choosing ends in a hint instead of a result.
    MonthPickerDialog dlg(op, months::pickerEntries({"11.2023"}, "11.2023", false), "");
    EXPECT_EQ(dlg.windowTitle(), "Perioada");
    dlg.chooseButton()->click();
    EXPECT_EQ(op.lastHint(), "Alegeti mai intai o luna!");
    EXPECT_EQ(op.hints.back().field, "LunaC");
    EXPECT_FALSE(dlg.result().has_value());
}

TEST_F(PeriodsUiTest, EnterInThePickerChoosesAndEscapeGivesUp) {
    {
        // With an empty working month nothing is left out, so both months are offered and Enter
        // takes the first.
        MonthPickerDialog dlg(op, months::pickerEntries({"11.2023", "10.2023"}, "", false), "X");
        dlg.show();
        dlg.list()->setFocus();
        QTest::keyClick(dlg.list(), Qt::Key_Return);
        ASSERT_TRUE(dlg.result().has_value());
        // The same number stands in LUNACRT for 11.2023 in the deletion test below.
        EXPECT_EQ(dlg.result()->key, 24286);
        EXPECT_EQ(dlg.result()->text, "11.2023");
    }
    {
        MonthPickerDialog dlg(op, months::pickerEntries({"11.2023"}, "", false), "X");
        dlg.show();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_FALSE(dlg.result().has_value());
        EXPECT_FALSE(dlg.isVisible());
    }
}

TEST_F(PeriodsUiTest, AddMonthDialogChecksTheYear) {
    // The year is taken from the clock because the check is relative to it: two years ahead is
    // refused and one year ahead is accepted, whenever the test runs.
    const int year = QDate::currentDate().year();
    AddMonthDialog dlg(op, year);
    EXPECT_EQ(dlg.year()->text(), QString::number(year));
    EXPECT_EQ(dlg.month()->currentText(), "01");
    dlg.year()->setText(QString::number(year + 2));
    dlg.addButton()->click();
    EXPECT_EQ(op.lastHint(), "Anul este scris gresit!");
    EXPECT_EQ(op.hints.back().field, "AnulL");
    EXPECT_TRUE(dlg.result().isEmpty());
    // Index 10 is the eleventh entry, so the result starts with "11.".
    dlg.month()->setCurrentIndex(10);
    dlg.year()->setText(QString::number(year + 1));
    dlg.addButton()->click();
    EXPECT_EQ(dlg.result(), "11." + QString::number(year + 1));
}

TEST_F(PeriodsUiTest, MonthWindowAddsSavesAndTellsTheMainWindow) {
    // The list file and the working month must be in place before the window is built, as its list
    // already shows them right after construction.
    months::writeMonthList(w(), {"11.2023"});
    months::setWorkingMonth(settings, "11.2023");
    MonthWindow win(ctx);
    EXPECT_EQ(win.windowTitle(), "Perioada in lucru");
    EXPECT_EQ(win.list()->currentText(), "11.2023");
    QString answer = "12.2023";
    // Replaces the add-month dialog, which would otherwise wait for an operator. It reads answer
    // at each call, so the second click offers 12.2023 again.
    win.askNewMonth = [&] { return answer; };
    win.addButton()->click();
    EXPECT_EQ(win.list()->count(), 2);
    EXPECT_EQ(win.list()->currentText(), "12.2023");
    // Adding takes effect at once: the main window is told and the working month is changed before
    // anything is saved.
    EXPECT_EQ(shownMonths, QStringList({"12.2023"}));
    EXPECT_EQ(months::workingMonth(settings), "12.2023");
    win.addButton()->click();  // the same month again
    EXPECT_EQ(op.lastHint(), "Luna aleasa exista deja!");
    EXPECT_EQ(win.list()->count(), 2);

    // The added month went to the front, so index 1 is 11.2023. Saving writes the list in the
    // order shown and makes the selected month the working one.
    win.list()->setCurrentIndex(1);
    win.saveButton()->click();
    EXPECT_EQ(win.result(), QDialog::Accepted);
    EXPECT_EQ(months::readMonthList(w()), QStringList({"12.2023", "11.2023"}));
    EXPECT_EQ(months::workingMonth(settings), "11.2023");
    EXPECT_EQ(shownMonths.last(), "11.2023");
}

TEST_F(PeriodsUiTest, MonthWindowCancelKeepsTheListFile) {
    months::writeMonthList(w(), {"11.2023"});
    MonthWindow win(ctx);
    win.askNewMonth = [] { return QStringLiteral("12.2023"); };
    win.addButton()->click();
    win.cancelButton()->click();
    EXPECT_EQ(win.result(), QDialog::Rejected);
    EXPECT_EQ(months::readMonthList(w()), QStringList({"11.2023"}));
    EXPECT_EQ(months::workingMonth(settings), "12.2023");  // already changed by the add
}

TEST_F(PeriodsUiTest, DeleteWithAnEmptyListHintsAtTheButton) {
    MonthWindow win(ctx);
    win.deleteButton()->click();
    EXPECT_EQ(op.lastHint(), "Nu mai aveti ce sterge!");
    EXPECT_EQ(op.hints.back().field, "StergeLuna");
    // The empty list is noticed before any confirmation is asked.
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(PeriodsUiTest, DeletingTheLastMonthEmptiesTheWindowAndTheMainWindowsMonth) {
    // Deleting a month also removes its applications, so the tables must exist; the row inserted
    // next belongs to the month being deleted.
    CreateMissingTables(db, w());
    db.exec("INSERT INTO " + Database::table(w().table("Cereri")) + " (NRCRT, LUNACRT) VALUES (1, 24286)");
    months::writeMonthList(w(), {"11.2023"});
    months::setWorkingMonth(settings, "11.2023");
    MonthWindow win(ctx);
    // The deletion asks two questions, and both need a yes.
    op.answers = {ResultDa, ResultDa};
    win.deleteButton()->click();
    EXPECT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(win.list()->count(), 0);
    EXPECT_EQ(shownMonths, QStringList({""}));
    // Once the last month is gone the list file itself is removed, not left empty.
    EXPECT_FALSE(QFile::exists(w().dataFile("Luni.lst")));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + Database::table(w().table("Cereri"))).toInt(), 0);
}

TEST_F(PeriodsUiTest, ImportMenuRunsTheImportOperations) {
    QStringList kinds;
    // Both menu entries run this one action and differ only in the "kind" argument, which is what
    // the handler records.
    actions::registerAction(actions::kImportMenu, [&](AppContext&, const QVariantMap& args) -> QVariant {
        kinds << args.value("kind").toString();
        return true;
    });
    MonthWindow win(ctx);
    const auto entries = win.importMenu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "Import din VMG");
    EXPECT_EQ(entries[1]->text(), "Import din ASF");
    entries[0]->trigger();
    entries[1]->trigger();
    EXPECT_EQ(kinds, QStringList({"VMG", "ASF"}));
}

TEST_F(PeriodsUiTest, PaymentMonthChooser) {
    PaymentMonthDialog season(op, false, true, 2025);
    EXPECT_EQ(season.windowTitle(), "Alegeti luna");
    EXPECT_EQ(season.list()->currentText(), "Noiembrie");
    EXPECT_EQ(season.year()->text(), "2025");
    season.year()->setText("2009");
    season.chooseButton()->click();
    EXPECT_EQ(op.lastHint(), "An incorect!");
    EXPECT_FALSE(season.result().has_value());
    season.year()->setText("2024");
    // The season list starts at Noiembrie, so index 2 is January: the month in the result comes
    // from the entry, not from its position plus one.
    season.list()->setCurrentIndex(2);
    season.chooseButton()->click();
    ASSERT_TRUE(season.result().has_value());
    EXPECT_EQ(season.result()->month, "01");
    EXPECT_EQ(season.result()->year, 2024);

    PaymentMonthDialog all(op, true, false, 2025);
    EXPECT_EQ(all.list()->count(), 12);
    // Without the season the dialog lists all twelve months and has no year field, so the year in
    // its result is 0.
    EXPECT_EQ(all.year(), nullptr);
    all.list()->setCurrentIndex(10);
    all.chooseButton()->click();
    ASSERT_TRUE(all.result().has_value());
    EXPECT_EQ(all.result()->month, "11");
    EXPECT_EQ(all.result()->year, 0);
}

}  // namespace
