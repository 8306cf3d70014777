// The administration window: save checks with their hints, the county rule and the BACAU
// entry, the "peste" captions, Enter and Escape, the password group; the history window.
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "ShellFixture.h"
#include "safety/admin/Password.h"
#include "storage/ChangeLog.h"
#include "ui/shell/AdministrationWindow.h"
#include "ui/shell/HistoryWindow.h"

using namespace focuvia;
using namespace focuvia::ui;

namespace {

// Tests the administration window and the history window on the shell fixture. Widgets are looked
// up by object name, filled in and clicked, and the outcome is read from the settings, the shared
// admin data, the scripted operator and the dialog result. The window is already shown and active
// when a test begins, so focus and key tests work without further preparation. The history tests
// use only the database and folders of the fixture and open a window of their own.
class AdministrationTest : public test::ShellFixture {
protected:
    std::unique_ptr<AdministrationWindow> window;
    void SetUp() override {
        // The base fixture goes first, since the window is built from its ctx and admin.
        ShellFixture::SetUp();
        window = std::make_unique<AdministrationWindow>(ctx, admin);
        window->show();
        // Keyboard focus belongs to the active window, so the window is activated and the events
        // pumped before a test asks for the focus widget.
        window->activateWindow();
        pump();
    }
    // Finds a child by object name, as a QLineEdit unless another type is given. EXPECT_NE does
    // not stop the test: a wrong name or type is reported by name and a null pointer is returned.
    template <typename T = QLineEdit>
    T* field(const char* name) {
        T* f = window->findChild<T*>(name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    // Gives the three values without which a save is refused. Index 12 is the county stored as
    // CLUJ.
    void fillValid() {
        field("Localit")->setText("Racova");
        field<QComboBox>("JudetC")->setCurrentIndex(12);
        field("CodFiscal")->setText("RO 108");
    }
};

TEST_F(AdministrationTest, SaveChecksPointAtTheirFields) {
    struct Step {
        const char* localit;
        int county;
        const char* fiscal;
        const char* hint;
        const char* field;
    };
    // Each row has a single wrong value, so the hint can only come from that field. Two spaces
    // count as an empty name, and index -1 means no county is chosen.
    const Step steps[] = {
        {"  ", 3, "108", "Nu ati completat numele UAT!", "Localit"},
        {"Racova", -1, "108", "Nu ati ales Judetul!", "JudetC"},
        {"Racova", 3, "", "Nu ati scris Codul Fiscal!", "CodFiscal"},
        {"Racova", 3, "RO18", "Cod Fiscal incorect!", "CodFiscal"},
    };
    for (const Step& s : steps) {
        field("Localit")->setText(s.localit);
        field<QComboBox>("JudetC")->setCurrentIndex(s.county);
        field("CodFiscal")->setText(s.fiscal);
        field<QPushButton>("MemoreazaSiInchide")->click();
        EXPECT_EQ(op.lastHint(), s.hint);
        EXPECT_EQ(op.hints.back().field, s.field);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->result(), 0);
    }
    // Read after all four refusals: none of them may have written anything, not even the name that
    // was valid in the last three.
    EXPECT_EQ(settings.read("SETARI", "PRIMARIA"), "");
}

TEST_F(AdministrationTest, SaveWritesEveryValue) {
    fillValid();
    // Cleared after the county was chosen, so the code has to be filled in by the save itself:
    // index 12 gives 13.
    field("CodJud")->clear();
    field("Edit7")->setText("Ion Pop");
    field("Lim1")->setText("210");
    field("Cu11")->setText("55");
    field("IndE2")->setText("80");
    field<QComboBox>("ComboBox1")->setCurrentIndex(1);
    field<QPushButton>("MemoreazaSiInchide")->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(settings.read("SETARI", "PRIMARIA"), "Racova");
    EXPECT_EQ(settings.read("SETARI", "JUDET"), "CLUJ");
    EXPECT_EQ(settings.read("SETARI", "CODJUD"), "13");
    EXPECT_EQ(settings.read("SETARI", "SIRUES"), "RO 108");
    EXPECT_EQ(settings.read("SETARI", "PRIMAR"), "Ion Pop");
    EXPECT_EQ(settings.read("SETARI", "TIPLOC"), "1");
    // These values are stored in ten-thousandths: 210 becomes 2100000, 55 becomes 550000 and 80
    // becomes 800000.
    EXPECT_EQ(settings.readNumber("SETARI", "Lim1"), 2100000);
    EXPECT_EQ(settings.readNumber("SETARI", "Cu11"), 550000);
    EXPECT_EQ(settings.readNumber("SETARI", "IndE2"), 800000);
    // The save also updates the admin data shared with the rest of the program, not just the
    // settings.
    EXPECT_EQ(admin.localit, "Racova");
}

TEST_F(AdministrationTest, RetentionOfAutomaticBackupsIsOffUntilTurnedOnAndSavedForTheOffice) {
    // Nothing has been saved yet, so these three are the defaults.
    EXPECT_FALSE(field<QCheckBox>("PastrareActiva")->isChecked());
    EXPECT_EQ(field<QSpinBox>("PastrareUltimele")->value(), 60);
    EXPECT_EQ(field<QSpinBox>("PastrareLuni")->value(), 24);
    // Without the required fields the save would be refused and the retention values would not be
    // stored.
    fillValid();
    field<QCheckBox>("PastrareActiva")->setChecked(true);
    field<QSpinBox>("PastrareUltimele")->setValue(10);
    field<QSpinBox>("PastrareLuni")->setValue(3);
    field<QPushButton>("MemoreazaSiInchide")->click();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    // Read back through the backup code, so the window and that code must agree on how the rule is
    // stored.
    const backup::RetentionRule stored = backup::readRetention(settings);
    EXPECT_TRUE(stored.on);
    EXPECT_EQ(stored.keepLast, 10);
    EXPECT_EQ(stored.keepMonths, 3);
}

TEST_F(AdministrationTest, CountyRuleAndBacauEntry) {
    // Created before the county changes, as a spy records only the signals sent after it is
    // attached.
    QSignalSpy bacau(window.get(), &AdministrationWindow::bacauVisibilityChanged);
    // The county fills the code only when it is empty, so it is cleared first. Index 3 then gives
    // "04": the index plus one, in two digits.
    field("CodJud")->clear();
    field<QComboBox>("JudetC")->setCurrentIndex(3);
    EXPECT_EQ(field("CodJud")->text(), "04");
    ASSERT_EQ(bacau.count(), 1);
    // takeFirst() also empties the spy, so a count of 1 further down means exactly one new signal.
    EXPECT_TRUE(bacau.takeFirst().at(0).toBool());
    field<QComboBox>("JudetC")->setCurrentIndex(12);
    EXPECT_EQ(field("CodJud")->text(), "04");  // a code already there is kept
    ASSERT_EQ(bacau.count(), 1);
    EXPECT_FALSE(bacau.takeFirst().at(0).toBool());
}

TEST_F(AdministrationTest, LimitCaptionsFollowTheLimits) {
    EXPECT_EQ(field<QLabel>("Peste2")->text(), "200");
    EXPECT_EQ(field<QLabel>("Peste11")->text(), "1386");
    // The caption's number is one above the limit's: Lim3 feeds Peste4, and Lim10 feeds Peste11.
    field("Lim3")->setText("450");
    EXPECT_EQ(field<QLabel>("Peste4")->text(), "450");
    field("Lim10")->setText("1400");
    EXPECT_EQ(field<QLabel>("Peste11")->text(), "1400");
}

TEST_F(AdministrationTest, EnterMovesOnEscapeDropsTheEdits) {
    field("Localit")->setFocus();
    // Enter in a dialog can press the default button; here it must only move the focus on, leaving
    // the window open.
    QTest::keyClick(field("Localit"), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(QApplication::focusWidget(), field("Localit"));
    field("Edit2")->setFocus();
    QTest::keyClick(field("Edit2"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), field("Edit3"));
    QTest::keyClick(field("Edit3"), Qt::Key_Return);
    // Enter brings the focus to the save button without pressing it, as the visible window shows.
    EXPECT_EQ(QApplication::focusWidget(), field<QPushButton>("MemoreazaSiInchide"));
    EXPECT_TRUE(window->isVisible());

    // Valid values are filled in so that the empty setting below is due to Escape and not to a
    // refused save.
    fillValid();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_EQ(settings.read("SETARI", "PRIMARIA"), "");
}

TEST_F(AdministrationTest, PasswordGroup) {
    field("Edit2")->setText("abc");
    field("Edit3")->setText("abd");
    field<QPushButton>("SchimbaParola")->click();
    EXPECT_EQ(op.lastText(), "Nu ati scris parola noua la fel in cele doua casute !");
    EXPECT_EQ(settings.read("INIT", "WIN"), "");
    EXPECT_EQ(field("Edit2")->echoMode(), QLineEdit::Password);

    field("Edit3")->setText("abc");
    field<QPushButton>("SchimbaParola")->click();
    EXPECT_EQ(op.lastText(), "\rParola a fost schimbata cu succes!");
    // Checked through verifyAdminPassword(), because the setting holds a hash and not the typed
    // text.
    EXPECT_TRUE(admin::verifyAdminPassword("abc", settings.read("INIT", "WIN")));
    EXPECT_TRUE(field("Edit2")->text().isEmpty());
    EXPECT_TRUE(field("Edit3")->text().isEmpty());

    // Both fields were emptied by the successful change, so this click submits an empty password;
    // with Da as answer the stored one is removed.
    op.answers = {ResultDa};
    field<QPushButton>("SchimbaParola")->click();
    EXPECT_EQ(settings.read("INIT", "WIN"), "");
}

TEST_F(AdministrationTest, FolderLabelsAndServerChoice) {
    EXPECT_EQ(field<QLabel>("CaleServer")->text(), "-");
#ifdef _WIN32
    // Windows: on the first of the drives D: to G: there is (scripts/test-windows.sh gives
    // the Wine prefix an E: drive and no D:)
    QString saves = "-";
    for (const char* drive : {"D:/", "E:/", "F:/", "G:/"})
        if (QDir(drive).exists()) {
            saves = QString(drive) + "Salvari_Date";
            // Only the first drive that exists counts, so with both E: and F: the expected folder
            // is on E:.
            break;
        }
    EXPECT_EQ(field<QLabel>("CaleSalvari")->text(), saves);
#else
    EXPECT_EQ(field<QLabel>("CaleSalvari")->text(), folders.path("home") + "/Salvari_Date");
#endif
    // The folder offered as the server is the local data folder itself, which must be refused.
    op.folders = {folders.workplace().localDataFolder};
    // Clicked by method name, so the test need not know the widget's class, only that it has a
    // click slot.
    QMetaObject::invokeMethod(window->findChild<QObject*>("ModificaServer"), "click");
    EXPECT_EQ(op.lastText(), "Nu puteti salva aici!");
    EXPECT_FALSE(window->endProgramRequested());
}

TEST_F(AdministrationTest, HistoryShowsTheLogNewestSelected) {
    for (const char* a : {"Pornire program", "Adaugare Cerere 1 - POP ION", "Inchidere Program."})
        AddLog(db, folders.workplace(), a);
    HistoryWindow history(ctx);
    EXPECT_EQ(history.windowTitle(), "Istoric modificari date");
    QTableWidget* grid = history.grid();
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "Actiunea");
    // Rows run from oldest to newest, so the second entry is in row 1 and the newest, selected
    // below, in row 2.
    EXPECT_EQ(grid->item(1, 2)->text(), "Adaugare Cerere 1 - POP ION");
    EXPECT_EQ(grid->item(1, 3)->text(), "TESTPC - tester");
    EXPECT_EQ(grid->item(0, 0)->text(), QDate::currentDate().toString("dd.MM.yyyy"));
    ASSERT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(grid->selectionModel()->selectedRows().at(0).row(), 2);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(AdministrationTest, HistoryReadsTheYearlyArchivesOfTrimmedEntries) {
    const QString log = Database::table(folders.workplace().table("Log"));
    // Entries 1 and 2 are dated 2022 and the other 1001 are dated 2023, so the two trimmed ones
    // land in one yearly archive.
    for (int id = 1; id <= 1003; ++id)
        db.exec("INSERT INTO " + log + " (IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR) VALUES (?, ?, ?, ?, ?)",
                {id, id <= 2 ? "2022-06-01" : "2023-06-01", "10:00:00", QString("actiunea %1").arg(id), "PC"});
    // Trimmed before the window opens, so that the archive exists when the list of years is
    // checked.
    ASSERT_EQ(TrimLog(db, folders.workplace()), 2);
    HistoryWindow history(ctx);
    auto* year = history.findChild<QComboBox*>("Anul");
    ASSERT_NE(year, nullptr);
    ASSERT_EQ(year->count(), 2);
    EXPECT_EQ(year->itemText(1), "Arhiva 2022");
    // Index 0 is the live log: 1003 entries less the 2 trimmed.
    EXPECT_EQ(history.grid()->rowCount(), 1001);
    year->setCurrentIndex(1);
    ASSERT_EQ(history.grid()->rowCount(), 2);
    EXPECT_EQ(history.grid()->item(1, 2)->text(), "actiunea 2");
    // The archive keeps the order of the log, and the stored 2022-06-01 is shown as day, month,
    // year.
    EXPECT_EQ(history.grid()->item(0, 0)->text(), "01.06.2022");
}

}  // namespace
