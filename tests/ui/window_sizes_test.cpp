// Every window fits 1280 x 720 logical pixels with its frame: the office PCs' 1366 x 768
// screens at 100 % and at 125 %. ctest also runs this test with QT_SCALE_FACTOR=1.25.
// With FOCUVIA_SCREENSHOTS=<folder> each window is saved as PNG (the docs' pictures).
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>

#include "ShellFixture.h"
#include "ui/common/AppSetup.h"
#include "ui/common/MessageWindow.h"
#include "ui/documents/DocumentDialogs.h"
#include "ui/periods/MonthPicker.h"
#include "ui/periods/MonthWindow.h"
#include "ui/register/ApplicationEditorDialog.h"
#include "ui/register/ExportDialog.h"
#include "ui/register/RegisterDialogs.h"
#include "ui/register/RegisterWindow.h"
#include "ui/reports/PerSelectDialog.h"
#include "ui/reports/StatementSelectDialog.h"
#include "ui/reports/SupplierDialogs.h"
#include "ui/reports/TreasuryDialog.h"
#include "ui/reports/VerifyDialog.h"
#include "periods/import/Import.h"
#include "ui/safety/BackupWindow.h"
#include "ui/safety/RemoteWindow.h"
#include "ui/safety/SealWindow.h"
#include "ui/register/ConflictDialog.h"
#include "applications/seal/Seal.h"
#include "core/Helpers.h"
#include "periods/months/Months.h"
#include <QTableWidget>
#include "ui/services/SuggestionDialog.h"
#include "ui/shell/AdministrationWindow.h"
#include "ui/shell/HistoryWindow.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PasswordDialogs.h"
#include "ui/shell/StartWindow.h"

using namespace focuvia;

namespace {

// Measures the program's windows one after another, and takes their pictures when a folder is
// given. The single test first writes the working month and eight applications through the
// fixture, then builds each window on that data, brings it into the state worth seeing and hands
// it to fits(), which shows, measures, optionally saves and hides it. The order matters: data
// comes before the windows that show it, and the month is sealed near the end, so the windows
// before that meet it unsealed. The windows are locals of the test and live until it ends.
class WindowSizes : public test::ShellFixture {
protected:
    // spansScreen: the main window is the control bar along the top of the screen, as wide
    // as the screen; every other window keeps within 1280 pixels.
    void fits(QWidget* w, const QString& name, bool spansScreen = false) {
        // The frame's size is only known once the window is shown, so measuring comes after this.
        w->show();
        // Handling the first events can post new ones, such as layout requests; the second call
        // deals with those before the size is read.
        QApplication::processEvents();
        QApplication::processEvents();
        const QRect frame = w->frameGeometry();
        // The limit never drops below 1280: a screen 1920 wide allows 1920, one 1024 wide still
        // allows 1280. The height limit stays 720 for the main window too.
        const int widest = spansScreen ? std::max(1280, w->screen()->availableGeometry().width()) : 1280;
        // EXPECT, not ASSERT: a window that is too large is reported and the remaining ones are
        // still measured.
        EXPECT_LE(frame.width(), widest) << name.toStdString() << " at scale " << qgetenv("QT_SCALE_FACTOR").data();
        EXPECT_LE(frame.height(), 720) << name.toStdString() << " at scale " << qgetenv("QT_SCALE_FACTOR").data();
        const QString folder = qEnvironmentVariable("FOCUVIA_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QPixmap shot;
            if (QGuiApplication::platformName() == "xcb") {
                // With a window manager: the frame and its caption are part of the picture.
                QTest::qWaitForWindowExposed(w);
                // The window manager adds the frame some time after the window appears; until then
                // both rectangles are equal. Without a window manager they stay equal, and the
                // picture is taken after the 2 seconds anyway.
                QTest::qWaitFor([&] { return w->frameGeometry() != w->geometry(); }, 2000);
                QApplication::processEvents();
                const QRect f = w->frameGeometry();
                // Window 0 means the whole screen, so this copies what is visible in that
                // rectangle, including anything lying over the window.
                shot = w->screen()->grabWindow(0, f.x(), f.y(), f.width(), f.height());
            } else {
                // On other platforms the widget paints itself into the picture, without frame or
                // caption.
                shot = w->grab();
            }
            // The name becomes the file name, so each call needs its own; a repeated one would
            // overwrite the earlier picture.
            shot.save(folder + "/" + name + ".png");
        }
        // Hidden because the object lives on until the test ends and could otherwise cover the
        // next window's picture.
        w->hide();
    }
};

TEST_F(WindowSizes, EveryWindowFits1280x720) {
    const bool screenshots = !qEnvironmentVariable("FOCUVIA_SCREENSHOTS").isEmpty();
    if (screenshots) ui::setUpApplication(*qApp);  // as the program starts: captions, Romanian dialogs
    // The same month is repeated as text in the month check, the import preview and the seals
    // below; change them together.
    settings.write("VARIABILE", "LUNA_LUCRU", "11.2023");
    // A month with applications, so the register's columns have something to fit.
    const QString cereri = Database::table(folders.workplace().table("Cereri"));
    // The loop below runs to a fixed 8, so the list may not be shorter. The first name is used
    // again in the import preview.
    const char* names[] = {"ŞTEFĂNESCU ION", "POPESCU MARIA", "ŢIBĂNEANU VASILE", "IONIŢĂ ANA", "MUNTEANU GHEORGHE",
                           "DUMITRESCU ELENA", "CONSTANTIN MIHAI", "STANCU FLORICA"};
    // Six values are bound per row, in the order of the question marks. The CNP is 11 fixed digits
    // plus i + 10, so 10 to 17 keeps it at 13 digits. Only i = 6 is RESPINS, and it gets the
    // number 7 that the editor opens later.
    for (int i = 0; i < 8; ++i)
        db.exec(QStringList{"INSERT INTO " + cereri,
                            "(NRCRT, LUNACRT, LUNADEC, NR_CERE, DATACERE, SUBSEMN, TITE, CNP, LOCALIT, ADRESA, STATUT,",
                            " NR_MEMBRI, TVENIT, VENITM, CUANTUM, NR_LUNI, TOTAL, CUAJUT, SUMAL, SUMAG, SUMAT, SUMAE)",
                            "VALUES (?, 24286, 24285, ?, '2023-11-21', ?, ?, ?, 'ŢIBĂNEŞTI', 'STR. PRINCIPALĂ NR. 12',",
                            " ?, 3, 1250.5, 416.83, 200, 5, 1000, 'X', 0, 0, 0, 30.5)"},
                {qint64(i + 1), qint64(i + 1), QString::fromUtf8(names[i]), QString::fromUtf8(names[i]),
                 QString("18001012211%1").arg(i + 10), QString(i == 6 ? "RESPINS" : "APROBAT")});
    ui::StartWindow start;
    fits(&start, "start");
    ui::MainWindow main(ctx, admin);
    main.setWindowTitle("Focuvia  ver.1.0046");
    main.setWorkMode("Lucru local.");
    main.unlock();
    fits(&main, "main", true);
    ui::AdministrationWindow administration(ctx, admin);
    fits(&administration, "administration");
    ui::HistoryWindow history(ctx);
    fits(&history, "history");
    ui::AdminPasswordDialog password;
    fits(&password, "password");
    MonthWindow months(ctx);
    fits(&months, "month-window");
    AddMonthDialog addMonth(op, 2024);
    fits(&addMonth, "month-add");
    MonthPickerDialog picker(op, {}, "Adauga cereri din alta luna");
    fits(&picker, "month-picker");
    PaymentMonthDialog payment(op, true, true, 2024);
    fits(&payment, "payment-month");
    regui::RegisterWindow reg(ctx);
    fits(&reg, "register");
    // The variable reg above does not hide the namespace: before :: only namespaces, types and
    // templates are looked up. The same holds for statement and months further down.
    reg::RegisterEnv env = regui::registerEnv(ctx);
    regui::ApplicationEditorDialog editor(env, regui::editorMemory());
    editor.prepareNew();
    fits(&editor, "editor");
    // A second editor, so the state left by prepareNew() does not mix with the opened application.
    regui::ApplicationEditorDialog opened(env, regui::editorMemory());
    opened.prepareExisting(7);  // RESPINS: the reason is shown, the panels stay where they were
    // Set after prepareExisting(), to measure the window with a long reason in the field.
    opened.motivC->setCurrentText("VENITUL NET PE MEMBRU DE FAMILIE DEPASESTE PLAFONUL PREVAZUT DE LEGE");
    fits(&opened, "editor-rejected");
    regui::MemberDialog member(env, regui::editorMemory());
    member.prepare("Adauga membru", reg::MemberInput{"POPESCU ", "", "0", 0}, std::nullopt);
    fits(&member, "member");
    regui::SupplementDialog supplement(env);
    fits(&supplement, "supplement");
    regui::MonthsDialog nrLuni(op);
    fits(&nrLuni, "months-count");
    regui::ExportDialog exportGrid;
    fits(&exportGrid, "export-grid");
    docui::NumberingDialog numbering(op, nullptr);
    fits(&numbering, "numbering");
    docui::DatingDialog dating(op, nullptr);
    fits(&dating, "dating");
    docui::SeparateDialog separate(op, nullptr);
    fits(&separate, "dispositions-separate");
    docui::SingleDialog single(settings, op, nullptr);
    fits(&single, "disposition-single");
    docui::ReferatDialog referats(op, nullptr);
    fits(&referats, "referats");
    PerSelectDialog period(op, agency::heatingSeason(QDate(2023, 12, 1)));
    fits(&period, "report-period");
    StatementSelectDialog statement({"SAT NOU", "RACOVA"}, statement::Selection{}, true);
    fits(&statement, "statement-select");
    SelEonDialog eon(op, {"E-ON GAZ"}, {{"SAT NOU", "547000"}});
    fits(&eon, "eon");
    TreasuryDialog treasury(ctx);
    fits(&treasury, "treasury");
    ui::BackupWindow backup(ctx);
    fits(&backup, "backup");
    ui::RemoteWindow remote(ctx, QString());
    fits(&remote, "remote");
    ui::SuggestionDialog suggestion(ctx, QString());
    fits(&suggestion, "suggestion");
    ui::MessageWindow notOpened("Listare Dispozitii",
                                "Documentul a fost salvat in /home/ana/Documente/Focuvia/Disp0.rtf, dar nu a putut "
                                "fi deschis. Deschideti-l cu un program de birou (LibreOffice, Word).",
                                BtnOK | BtnFolder, KindWarning);
    fits(&notOpened, "message-document-not-opened");
    // The month check, on the month above (its codes and missing dispositions).
    VerifyDialog verifyMonth("11.2023", [](qint64) {});
    verify::Input checked = verify::monthInput(settings);
    // The problems are filled in before fits(), so the window is measured with its list.
    verifyMonth.setProblems(verify::verifyMonth(db, folders.workplace(), checked));
    fits(&verifyMonth, "verify-month");
    // The question before an import, with more lines than it shows.
    import::ImportPreview preview;
    preview.workingMonth = "11.2023";
    for (int i = 0; i < 12; ++i)
        preview.toAdd.push_back({100 + i, QString("FAMILIA %1 DIN VMG").arg(i + 1), QString("17901012211%1").arg(i + 10), 3});
    // Set by hand to agree with the loop above: 12 families of 3 members make 36.
    preview.members = 36;
    preview.replaced.push_back({90, "POPA GHEORGHE", "1600101221101", 2});
    preview.known.push_back({"1800101221110", QString::fromUtf8(names[0]), {1}});
    preview.skipped.push_back({140, "MARIN VASILE", "1700101221103", "nu este APROBATA (stare INCETATA)"});
    ui::MessageWindow importQuestion("Import din Legea 416", import::previewQuestion(preview),
                                     BtnDa | BtnNu | BtnNuDefault, KindQuestion);
    fits(&importQuestion, "import-preview");
    QFileDialog save(nullptr, "Unde salvam datele ?", QString(), "Salvare Focuvia (*.VX3 *.vx3)");
    // A native dialog would be drawn by the platform; Qt's own is a widget that fits() can measure
    // and grab. It has to be chosen before the dialog is shown.
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.setDirectory(folders.root());
    fits(&save, "file-dialog-save");
    // The month seals: one month sealed, the working one still open.
    months::writeMonthList(folders.workplace(), {"11.2023", "10.2023"});
    // ASSERT, because the row checks below mean nothing without the seal. It goes on 11.2023,
    // expected in row 0; 10.2023 stays open in row 1.
    ASSERT_TRUE(seal::sealMonth(db, folders.workplace(), settings, MonthKey("11.2023")));
    ui::SealWindow seals(ctx);
    EXPECT_EQ(seals.table()->rowCount(), 2);
    // Only the start is compared, as more text follows the word for a sealed month.
    EXPECT_TRUE(seals.table()->item(0, 1)->text().startsWith("inchisa "));
    EXPECT_EQ(seals.table()->item(1, 1)->text(), "deschisa");
    fits(&seals, "seal");
    // An edit conflict on two fields.
    reg::EditConflict conflict{"cererea 3 - ŢIBĂNEANU VASILE", false,
                               {{"ADRESA", "STR. PRINCIPALĂ NR. 12", "STR. PRINCIPALĂ NR. 14", "STR. PRINCIPALĂ NR. 12A"},
                                {"TOTAL", "1000.00", "800.00", "1000.00"}}};
    // The two fields differ in kind: ADRESA has three different values, while the first and last
    // of TOTAL agree (1000.00) and only the middle one differs (800.00).
    regui::ConflictDialog conflictDialog(conflict);
    fits(&conflictDialog, "edit-conflict");
}

}  // namespace
