// "Verificare date luna" and the check before the reports, through the windows: the
// dialog lists the month's problems and a double-click asks for the editor on the right
// application; the AJPIS action asks "Continuati?" on a month with errors and stops or
// goes on as answered, writing the answer to the change log.
#include "applications/fields/Cnp.h"
#include "core/Helpers.h"
#include "core/Settings.h"
#include "reports/verify/Verify.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "ui/Actions.h"
#include "ui/AppContext.h"
#include "ui/register/ApplicationEditorDialog.h"
#include "ui/reports/VerifyDialog.h"
#include "support/ModalAnswer.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace focuvia;

namespace {

// Follows a month of three applications from the check to the windows: verifyMonth finds the
// problems, the dialog lists them, a double-click hands on the application, and the report action
// asks before it goes on. VerifyWindow fills the tables and sets the working month, and AjpisCheck
// adds the administration data the report needs. The expected problems are worked out by calling
// verifyMonth again or found by application and field, so the tests do not rest on a fixed number
// of them.
QString cnp(const QString& first12) { return first12 + QString::number(fields::cnpControlDigit(first12)); }
// Adding 1 modulo 10 always gives another single digit, 5 for 4 and 0 for 9, so the code keeps its
// length and only the control digit is wrong.
QString wrongCnp(const QString& first12) {
    return first12 + QString::number((fields::cnpControlDigit(first12) + 1) % 10);
}

class VerifyWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to exist before the tables are created in it.
        QDir().mkpath(w().dataFolder);
        CreateMissingTables(db, w());
        settings.write("VARIABILE", "LUNA_LUCRU", "03.2024");
        // Application 1 is sound, 2 has a wrong CNP (an error), 3 no address.
        add(1, 11, "POP ION", cnp("180010112345"), "STR. MORII NR. 1");
        add(2, 12, "RUS DAN", wrongCnp("179030312345"), "STR. MARE NR. 2");
        add(3, 13, "CAZAN ANA", cnp("285020212345"), "");
    }
    const Workplace& w() { return folders.workplace(); }
    void add(int id, int number, const QString& name, const QString& code, const QString& address) {
        // The seven bound values follow the order of the question marks. The last one is NR_DISP,
        // 101 to 103 for ids 1 to 3, so no two applications share it.
        db.exec("INSERT INTO " + Database::table(w().table("Cereri")) +
                    " (NRCRT, LUNACRT, NR_CERE, SUBSEMN, CNP, LOCALIT, ADRESA, NR_MEMBRI, TVENIT, VENITM, CUAJUT,"
                    " CUANTUM, NR_LUNI, TOTAL, NR_DISP, DATADISP, STATUT) VALUES"
                    " (?,?,?,?,?,'RACOVA',?,1,0,0,'',0,0,0,?,'2024-03-20','APROBAT')",
                {id, MonthKey("03.2024"), number, name, code, address, QString::number(100 + id)});
    }
    QStringList logged() {
        QStringList out;
        const ResultSet r = db.query("SELECT ACTIUNE FROM " + Database::table(w().table("Log")) + " ORDER BY IDLOG");
        for (int i = 0; i < r.rowCount(); ++i) out << r.text(i, "ACTIUNE");
        return out;
    }

    test::TestFolders folders;
    Database db;
    // Built from folders, so it must stay declared after it: members are constructed in the order
    // of declaration.
    Settings settings{folders.workplace()};
    test::FakeOperator op;
};

TEST_F(VerifyWindow, ListsTheProblemsAndADoubleClickOpensTheirApplication) {
    const auto problems = verify::verifyMonth(db, w(), verify::monthInput(settings));
    ASSERT_GE(verify::errorCount(problems), 1);
    QList<qint64> opened;
    VerifyDialog dlg("03.2024", [&](qint64 nrcrt) { opened << nrcrt; });
    dlg.setProblems(problems);
    dlg.show();
    // The clicks below are aimed by position, so the table must be on screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.windowTitle(), "Verificare date luna 03.2024");
    ASSERT_EQ(dlg.table->rowCount(), int(problems.size()));
    // -1 means not found; the two asserts after the loop stop the test before it is used as a row.
    int wrongCode = -1, noAddress = -1;
    for (int row = 0; row < dlg.table->rowCount(); ++row) {
        // The dialog keeps the order of the list, so row i shows problems[i].
        const auto& p = problems[size_t(row)];
        EXPECT_EQ(dlg.table->item(row, 0)->text(), verify::severityText(p.severity));
        EXPECT_EQ(dlg.table->item(row, 1)->text(), QString::number(p.nrCere));
        EXPECT_EQ(dlg.table->item(row, 2)->text(), p.applicant);
        EXPECT_EQ(dlg.table->item(row, 3)->text(), p.field);
        EXPECT_EQ(dlg.table->item(row, 4)->text(), p.text);
        if (p.nrcrt == 2 && p.field == "CNP") wrongCode = row;
        if (p.nrcrt == 3 && p.field == "ADRESA") noAddress = row;
        EXPECT_NE(p.nrcrt, 1) << qPrintable(verify::problemLine(p));  // the sound one is not listed
    }
    ASSERT_GE(wrongCode, 0);
    ASSERT_GE(noAddress, 0);
    EXPECT_EQ(dlg.table->item(wrongCode, 0)->text(), "eroare");
    EXPECT_EQ(dlg.table->item(wrongCode, 1)->text(), "12");
    EXPECT_EQ(dlg.table->item(wrongCode, 2)->text(), "RUS DAN");
    const int errors = verify::errorCount(problems);
    // Whatever is not an error counts as a warning: 5 problems with 2 errors read "2 erori, 3
    // atentionari".
    EXPECT_EQ(dlg.summary->text(), QString("%1 erori, %2 atentionari").arg(errors).arg(int(problems.size()) - errors));

    auto doubleClick = [&](int row) {
        // The rectangle is in viewport coordinates, which is why the mouse events go to the
        // viewport and not to the table.
        const QRect r = dlg.table->visualItemRect(dlg.table->item(row, 2));
        // A double-click as the desktop sends it: a click, then the second press.
        QTest::mouseClick(dlg.table->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(dlg.table->viewport(), Qt::LeftButton, {}, r.center());
    };
    doubleClick(noAddress);
    doubleClick(wrongCode);
    // Ids, not the numbers 13 and 12 shown in the table, in the order of the double-clicks. One
    // entry for each shows that the single click before it opens nothing.
    EXPECT_EQ(opened, (QList<qint64>{3, 2}));

    // An empty list must also remove the old rows and replace the counts with a sentence.
    dlg.setProblems({});
    EXPECT_EQ(dlg.table->rowCount(), 0);
    EXPECT_EQ(dlg.summary->text(), "Nu am gasit nicio problema.");
}

// What the dialog's double-click runs: the register's editor on that application of the
// working month; an application not in the month opens nothing.
TEST_F(VerifyWindow, TheEditorOpensOnTheApplicationAsked) {
    AppContext ctx{folders.workplace(), db, settings, op, nullptr, {}};
    // Done before runAction, so that the action can be found by its key.
    actions::registerRegisterActions();
    QString shown, title;
    auto answer = test::answerModal<regui::ApplicationEditorDialog>([&](regui::ApplicationEditorDialog* d) {
        shown = d->subSemn->text();
        title = d->windowTitle();
        // Ends the modal editor, so that runAction can return.
        d->reject();
    });
    // True although the editor was cancelled: the value tells that it opened, not that something
    // was saved.
    EXPECT_TRUE(actions::runAction(actions::kEditApplication, ctx, {{"nrcrt", 3}}).toBool());
    EXPECT_TRUE(answer->answered());
    EXPECT_EQ(shown, "CAZAN ANA");
    EXPECT_FALSE(title.startsWith("Adaugare")) << qPrintable(title);
    // No application has the id 99 and no answer is prepared, so the call has to return without
    // opening a window.
    EXPECT_FALSE(actions::runAction(actions::kEditApplication, ctx, {{"nrcrt", 99}}).toBool());
}

class AjpisCheck : public VerifyWindow {
protected:
    void SetUp() override {
        // GoogleTest calls only the most derived SetUp, so without this line there would be no
        // tables and no working month.
        VerifyWindow::SetUp();
        // What the AJPIS report asks of the administration; Bacau makes the report's next
        // step a question of its own, which shows that the report went on.
        settings.write("SETARI", "PRIMARIA", "RACOVA");
        settings.write("SETARI", "JUDET", "BACAU");
        settings.write("SETARI", "SIRUES", "12345678");
        actions::registerReportActions();
    }
    AppContext ctx{folders.workplace(), db, settings, op, nullptr, {}};
};

TEST_F(AjpisCheck, NuStopsTheReport) {
    // Counted apart from the action, so the question and the log are compared with the real number
    // of errors.
    const int errors = verify::errorCount(verify::verifyMonth(db, w(), verify::monthInput(settings)));
    op.answers = {ResultNu};
    actions::runAction(actions::kReportAjpis, ctx);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Raport AJPIS");
    EXPECT_TRUE(op.messages[0].text.endsWith("\rContinuati?"));
    // The blank after the number makes the match exact: "a gasit 1 " is not found in "a gasit 12
    // ".
    EXPECT_TRUE(op.messages[0].text.contains(QString("a gasit %1 ").arg(errors)));
    // With Nu as the default, a plain Enter stops the report.
    EXPECT_EQ(op.messages[0].buttons, BtnDa | BtnNu | BtnNuDefault);
    // The line names the report, the count and the outcome, with the singular for one: "1 eroare,
    // oprit" but "2 erori, oprit".
    EXPECT_EQ(logged(), QStringList{QString("Verificare inainte de raportare (Raport AJPIS): %1 %2, oprit")
                                        .arg(errors)
                                        .arg(errors == 1 ? "eroare" : "erori")});
}

TEST_F(AjpisCheck, DaGoesOnToTheReport) {
    // Da is used up by the check before the report and Nu by the Bacau question after it.
    op.answers = {ResultDa, ResultNu};
    actions::runAction(actions::kReportAjpis, ctx);
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_TRUE(op.messages[0].text.endsWith("\rContinuati?"));
    EXPECT_TRUE(op.messages[1].text.contains("Pentru judetul Bacau")) << qPrintable(op.messages[1].text);
    // Only the answer to the check is logged; the Bacau question adds no line.
    ASSERT_EQ(logged().size(), 1);
    EXPECT_TRUE(logged()[0].endsWith(", continuat")) << qPrintable(logged()[0]);
}

}  // namespace
