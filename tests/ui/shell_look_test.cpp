// Every window of the shell at 1366 x 768: no caption or text cut short, nothing larger
// than the screen. With FOCUVIA_SCREENSHOTS=<folder> each window is also saved as PNG.
#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "ShellFixture.h"
#include "storage/ChangeLog.h"
#include "ui/common/MessageWindow.h"
#include "ui/common/QtOperator.h"
#include "ui/shell/AdministrationWindow.h"
#include "ui/shell/HistoryWindow.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/PasswordDialogs.h"
#include "ui/shell/StartWindow.h"

using namespace focuvia;
using namespace focuvia::ui;

namespace {

// Texts of the window that do not fit their widget.
QStringList clippedTexts(QWidget* top) {
    // Collects the text of labels, buttons and group boxes under the given widget, each kind with
    // its own measure; an empty list means everything fits.
    QStringList clipped;
    for (QLabel* l : top->findChildren<QLabel*>()) {
        // isVisibleTo() leaves out parts hidden within the window. Labels that are empty or show a
        // picture have no text to measure.
        if (!l->isVisibleTo(top) || l->text().isEmpty() || !l->pixmap().isNull()) continue;
        // A wrapping label is judged by the height its text needs at the current width; a
        // single-line label must reach its size hint both ways.
        const bool fits = l->wordWrap()
                              ? l->height() >= l->heightForWidth(l->width())
                              : l->width() >= l->sizeHint().width() && l->height() >= l->sizeHint().height();
        if (!fits) clipped << l->text();
    }
    for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(top) || b->text().isEmpty()) continue;
        const QFontMetrics fm(b->font());
        // The & marks the shortcut letter and is not drawn, so it is taken out of a copy before
        // measuring.
        const int textWidth = fm.horizontalAdvance(QString(b->text()).remove('&'));
        // Six pixels are kept for the button's edges: a text 80 wide needs a button of at least
        // 86.
        if (b->width() < textWidth + 6 || b->height() < fm.height()) clipped << b->text();
    }
    for (QGroupBox* g : top->findChildren<QGroupBox*>())
        if (g->isVisibleTo(top) && g->width() < QFontMetrics(g->font()).horizontalAdvance(g->title()) + 16)
            clipped << g->title();
    return clipped;
}

class LookTest : public test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // Long values are set before a test builds its windows, so that the layouts are measured
        // under strain.
        admin.localit = "MUNICIPIUL DROBETA-TURNU SEVERIN";
        admin.judet = 26;
        admin.caleServer = "/mnt/server/asistenta-sociala/focuvia/Data";
    }
    // Shows one window, lets its events run and measures it. The checks are EXPECTs, so a clipped
    // text does not keep the size checks or the picture from being done. The name identifies the
    // window in failures and names the PNG.
    void check(QWidget* w, const QString& name) {
        w->show();
        pump();
        pump();
        EXPECT_TRUE(clippedTexts(w).isEmpty())
            << name.toStdString() << ": " << clippedTexts(w).join(" | ").toStdString();
        // frameGeometry() counts the window frame too where the platform draws one, so the whole
        // window has to fit the screen.
        EXPECT_LE(w->frameGeometry().width(), 1366) << name.toStdString();
        EXPECT_LE(w->frameGeometry().height(), 768) << name.toStdString();
        const QString folder = qEnvironmentVariable("FOCUVIA_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            w->grab().save(folder + "/" + name + ".png");
        }
    }
};

TEST_F(LookTest, StartAndMainWindows) {
    StartWindow start;
    start.setStatus("Verific baza de date ...");
    start.setProgressValue(40);
    check(&start, "start");
    // The same window is measured again, now with the error in place of the progress.
    start.showError("Nu pot crea folderul de date /opt/focuvia/Data !");
    check(&start, "start-error");

    MainWindow locked(ctx, admin);
    locked.setWindowTitle("Focuvia  ver.1.0046");
    locked.setWorkMode("Lucru local.");
    check(&locked, "main-locked");
    locked.close();

    // A new window is used for the unlocked state, after the locked one has been closed.
    MainWindow main(ctx, admin);
    main.setWindowTitle("Focuvia  ver.1.0046");
    main.setWorkMode("Lucru in retea: /mnt/server/asistenta-sociala/focuvia/Data");
    main.setWorkingMonth("11.2023");
    main.unlock();
    check(&main, "main-unlocked");
    // popup() returns at once, whereas exec() would block before the menu could be measured.
    main.reportsMenu()->popup(QPoint(200, 100));
    check(main.reportsMenu(), "menu-reports");
    main.reportsMenu()->hide();
    main.utilitiesMenu()->popup(QPoint(300, 100));
    check(main.utilitiesMenu(), "menu-utilities");
    main.utilitiesMenu()->hide();
    main.unlock();
    // Closing the unlocked window asks a question, so the answer is queued before close().
    op.answers = {ResultNu};
    main.close();
}

TEST_F(LookTest, AdministrationAndHistory) {
    AdministrationWindow window(ctx, admin);
    check(&window, "administration");

    // Thirty entries with a long name give the history both many rows and wide text.
    for (int i = 0; i < 30; ++i)
        AddLog(db, folders.workplace(),
               QString("Modificare Cerere %1 - POPESCU-IONESCU MARIA ELENA").arg(i + 1));
    HistoryWindow history(ctx);
    check(&history, "history");
}

TEST_F(LookTest, MessagesPromptsProgressAndHint) {
    const std::pair<int, const char*> kinds[] = {
        {KindWarning, "warning"}, {KindError, "error"}, {KindInfo, "info"}, {KindQuestion, "question"}};
    for (const auto& [kind, name] : kinds) {
        MessageWindow m(
            "Conectare server",
            "Baza de date /mnt/server/asistenta-sociala/focuvia/Data\rNU este accesibila sau este "
            "incompleta!\rVerificati conexiunea si baza si reporniti programul!",
            kind == KindQuestion ? BtnDa | BtnNu : BtnOK, kind);
        check(&m, QString("message-") + name);
    }
    // All four buttons at once give the widest button row.
    MessageWindow all("Titlu", "\rToate butoanele", BtnDa | BtnNu | BtnRenunt | BtnOK, KindQuestion);
    check(&all, "message-all-buttons");

    AdminPasswordDialog password;
    check(&password, "password");
    test::FakeOperator fake;
    AccountPasswordDialog account(fake);
    check(&account, "account-password");

    QWidget behind;
    behind.resize(700, 200);
    behind.show();
    QtOperator qop;
    qop.setMainWindow(&behind);
    qop.setProgressText("Recalculez cererile...");
    qop.setProgressMaximum(10);
    qop.progressShow();
    // Four steps out of ten leave the bar partly filled while it is measured.
    for (int i = 0; i < 4; ++i) qop.progressStep();
    check(qop.progressWindow(), "progress");
    qop.progressHide();

    // Owned by behind, which deletes it. The hint is declared later and so is destroyed first,
    // while its field still exists.
    auto* field = new QWidget(&behind);
    field->setGeometry(20, 20, 200, 24);
    HintBalloon hint("Nu ati completat numele UAT!", field, 60000);
    check(&hint, "hint");
}

}  // namespace
