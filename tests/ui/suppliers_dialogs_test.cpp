// The E-On options dialog and the treasury dialog, offscreen, with a scripted operator.
#include "core/Settings.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "ui/reports/SupplierDialogs.h"
#include "ui/reports/TreasuryDialog.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::FakeOperator;

namespace {

// Presses the dialogs' own buttons without exec, so a refusal shows as result() staying 0 and a
// success as QDialog::Accepted. The E-On dialog checks the supplier before the postal codes and
// names the field in its hint. The treasury dialog asks for the selection, then the folder, then
// about a report folder that already exists; a cancelled selection or a Nu leaves it open for
// another try.
TEST(SelEonDialogTest, RefusesWithoutSupplierOrPostalCode) {
    FakeOperator op;
    SelEonDialog dlg(op, {"E-ON GAZ", "ELECTRICA"}, {{"SAT NOU", "547000"}, {"VALEA", ""}});
    EXPECT_EQ(dlg.windowTitle(), "Raport E-ON Gaz Targu Mures");
    EXPECT_EQ(dlg.supplier()->currentIndex(), -1);  // nothing chosen at first
    ASSERT_EQ(dlg.grid()->rowCount(), 2);
    EXPECT_FALSE(dlg.grid()->item(0, 0)->flags() & Qt::ItemIsEditable);

    dlg.chooseButton()->click();
    // VALEA's code is missing too, but the supplier is reported first.
    EXPECT_EQ(op.lastHint(), "Nu ati ales nimic!");
    EXPECT_EQ(op.hints.back().field, "FurnG");
    EXPECT_EQ(dlg.result(), 0);

    dlg.supplier()->setCurrentIndex(0);
    dlg.chooseButton()->click();
    EXPECT_EQ(op.lastHint(), "Nu ati scris Codul postal!");
    EXPECT_EQ(op.hints.back().field, "Grid");
    // Row 1 is VALEA, the one without a code; the dialog moves there for the typing.
    EXPECT_EQ(dlg.grid()->currentRow(), 1);
    EXPECT_EQ(dlg.result(), 0);

    dlg.grid()->item(1, 1)->setText("547001");
    dlg.chooseButton()->click();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    // Read back from the grid, so VALEA now has the typed 547001 and not the empty code passed in.
    const auto codes = dlg.codes();
    EXPECT_EQ(codes[1].locality, "VALEA");
    EXPECT_EQ(codes[1].code, "547001");
}

TEST(TreasuryDialogTest, CancelledStepsKeepTheDialogOpen) {
    test::TestFolders folders;
    Settings settings{folders.workplace()};
    Database db;
    FakeOperator op;
    AppContext ctx{folders.workplace(), db, settings, op, nullptr, {}};
    TreasuryDialog dlg(ctx);
    EXPECT_EQ(dlg.windowTitle(), "Raport trezorerie");
    EXPECT_EQ(dlg.transferDate()->date(), QDate::currentDate());

    int folderAsks = 0;
    // The hook below captures this by reference, so a later assignment changes what it answers.
    std::optional<statement::Selection> selection;  // cancelled
    dlg.askSelection = [&] { return selection; };
    const QString chosen = folders.path("out");
    dlg.askFolder = [&](const QString&) -> std::optional<QString> {
        ++folderAsks;
        return chosen;
    };
    dlg.createButton()->click();
    // The cancelled selection ends the work before a folder is asked for.
    EXPECT_EQ(folderAsks, 0);
    EXPECT_EQ(dlg.result(), 0);

    // The report folder exists and the operator keeps it: the dialog stays.
    selection = statement::Selection{};
    QDir().mkpath(chosen + "/Electrica_Trezorerie");
    op.answers = {ResultNu};
    dlg.createButton()->click();
    EXPECT_EQ(folderAsks, 1);
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(op.messages.back().title, "Raport Trezorerie");

    op.answers = {ResultDa};
    dlg.createButton()->click();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    // The report goes into a subfolder of the chosen folder, not into the folder itself.
    EXPECT_EQ(dlg.reportFolder(), chosen + "/Electrica_Trezorerie");
}

}  // namespace
