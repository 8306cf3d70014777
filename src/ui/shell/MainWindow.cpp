// The main window.
#include "ui/shell/MainWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "applications/aid/Aid.h"
#include "core/Embedded.h"
#include "safety/admin/Password.h"
#include "ui/Actions.h"
#include "ui/common/Icons.h"
#include "ui/shell/AdministrationWindow.h"
#include "ui/shell/HistoryWindow.h"
#include "ui/shell/PasswordDialogs.h"

namespace focuvia::ui {

// Builds the button bar, the two drop-down menus and the shortcuts, and routes them to actions or
// to the window's own dialogs. The window starts with its four work buttons hidden;
// pressAdministration() authenticates and unlock() then shows them. The visibility of perioada_
// also serves as state: F1 checks it, and closeEvent() passes it on when the save at closing is
// decided. The window registers itself in the shared context, through which the displayed working
// month is updated.
MainWindow::MainWindow(AppContext& ctx, admin::AdministrationValues& admin, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), admin_(admin) {
    setObjectName("MainWindow");
    setWindowTitle("Focuvia");
    setWindowIcon(programIcon("focuvia"));
    auto* bar = new QWidget(this);
    bar->setObjectName("Bar");
    bar->setAutoFillBackground(true);
    bar->setStyleSheet(
        "#Bar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #262b33, stop:1 #111418); }"
        "QToolButton { color: #f0f3f7; background: transparent; border: 1px solid transparent;"
        "  border-radius: 6px; padding: 4px 2px; font-size: 9pt; }"
        "QToolButton:hover { background: #2f3945; border-color: #4a5a6e; }"
        "QToolButton:pressed { background: #1d4f8c; }"
        "QToolButton:focus { border-color: #5b93d6; }"
        "QToolButton::menu-indicator { image: none; }"
        "QLabel#LunaCaption { color: #aab6c4; font-size: 9pt; }"
        "QLabel#LunaLucru { color: #ffd23f; font-size: 16pt; font-weight: bold; }");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 6, 16, 6);
    row->setSpacing(6);
    setCentralWidget(bar);

    // addButton() returns a button without a parent; giving it to the bar sets its owner and
    // brings it under the bar's style sheet. The order of the calls is the order on screen.
    auto button = [&](const char* name, const QString& caption, const QString& hint, const QString& icon) {
        QToolButton* b = addButton(name, caption, hint, icon);
        b->setParent(bar);
        row->addWidget(b);
        return b;
    };
    perioada_ = button("MBut1", "Perioada", "Evidenta cereri.", "perioada");
    cereri_ = button("MBut2", "Cereri", "Gospodariile care beneficiaza de ajutor si datele lor.", "cereri");
    liste_ = button("MBut3", "Liste / Formulare", "Liste si formulare.", "liste");
    utilitare_ =
        button("MBut4", "Utilitare", "Operatii cu datele. Sugestii. Explicatii. Legislatie.", "utilitare");
    administrare_ = button("MButAdm", "Administrare", "Administrare program.", "administrare");
    iesire_ = button("ExitB", "Iesire", "Inchide programul.", "iesire");
    row->addStretch(1);
    auto* monthBox = new QVBoxLayout;
    monthBox->setSpacing(0);
    auto* caption = new QLabel("Luna in lucru", bar);
    caption->setObjectName("LunaCaption");
    caption->setAlignment(Qt::AlignCenter);
    month_ = new QLabel(bar);
    month_->setObjectName("LunaLucru");
    month_->setAlignment(Qt::AlignCenter);
    month_->setMinimumWidth(120);
    monthBox->addStretch();
    monthBox->addWidget(caption);
    monthBox->addWidget(month_);
    monthBox->addStretch();
    row->addLayout(monthBox);

    auto* first = new QLabel("ESC - Iesire din program", this);
    first->setFixedWidth(150);
    mode_ = new QLabel(this);
    mode_->setObjectName("WorkMode");
    mode_->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(first);
    statusBar()->addWidget(mode_, 1);
    statusBar()->setSizeGripEnabled(false);

    // Menus.
    auto run = [this](const char* id) {
        return [this, id] { actions::runAction(QString::fromLatin1(id), ctx_); };
    };
    reports_ = new QMenu(this);
    reports_->setObjectName("MeniuListe");
    reports_->addAction("Raport AJPIS", this, run(actions::kReportAjpis));
    // Kept in a member because its visibility follows the chosen county.
    bacau_ = reports_->addAction("Raport AJPIS - BACAU", this, run(actions::kReportAjpisBacau));
    reports_->addAction("Export Date ANPIS - XML", this, run(actions::kExportAnpisXml));
    QMenu* suppliers = reports_->addMenu("Raport Furnizori");
    suppliers->addAction("Format AJPIS", this, run(actions::kSuppliersAjpis));
    suppliers->addAction("Format E-On Gaz Tg.Mures", this, run(actions::kSuppliersEon));
    reports_->addAction("Raport Trezorerie - Suplimente Lemne", this, run(actions::kTreasury));
    reports_->addAction("Lista persoanelor si varsta", this, run(actions::kPersonsAges));
    reports_->addAction("Situatia membrilor", this, run(actions::kMembersSituation));
    reports_->addAction("Control bazat pe profilul de risc", this, run(actions::kRiskControl));
    reports_->addAction("Formularul F 2201 ANAF - XML", this, run(actions::kF2201));
    reports_->addAction("Verificare date luna", this, run(actions::kVerifyMonth));
    reports_->addAction("-------- LEGISLATIE -------------")->setEnabled(false);  // a heading
    for (Legislation which : {Legislation::Law226, Legislation::Norms1073, Legislation::ApplicationForm})
        reports_->addAction(legislationTitle(which), this,
                            [this, which] { focuvia::showLegislation(which, ctx_.workplace, ctx_.op); });
    bacau_->setVisible(false);

    utilities_ = new QMenu(this);
    utilities_->setObjectName("MeniuUtilitare");
    utilities_->addAction("Salvare / Incarcare baza de date", this, [this] {
        const QVariant restored = actions::runAction(actions::kBackupWindow, ctx_);
        // An invalid result or false leaves the program running. After true, the button must be
        // hidden before close(), because close() runs closeEvent() at once and that reads the
        // button's visibility.
        if (restored.isValid() && restored.toBool()) {
            perioada_->setVisible(false);  // the closing then offers no save
            close();
        }
    });
    utilities_->addAction("Condica de sugestii", this, run(actions::kSuggestions));
    utilities_->addAction("Istoricul modificarii datelor", this, [this] {
        // The declaration is inside the try because the viewer already queries the log while it is
        // being constructed.
        try {
            HistoryWindow history(ctx_, this);
            history.exec();
        } catch (const StorageError& e) {
            ctx_.op.message("Istoricul modificarii datelor", e.message(), BtnOK, KindError);
        }
    });

    connect(perioada_, &QToolButton::clicked, this,
            [this] { actions::runAction(actions::kPeriodsWindow, ctx_); });
    connect(cereri_, &QToolButton::clicked, this, &MainWindow::pressRegister);
    connect(liste_, &QToolButton::clicked, this, [this] { dropDown(liste_, reports_); });
    connect(utilitare_, &QToolButton::clicked, this, [this] { dropDown(utilitare_, utilities_); });
    connect(administrare_, &QToolButton::clicked, this, &MainWindow::pressAdministration);
    connect(iesire_, &QToolButton::clicked, this, &QWidget::close);

    // Keys, handled before the focused control.
    auto key = [this](QKeySequence seq, std::function<void()> fn) {
        auto* s = new QShortcut(seq, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, fn);
    };
    key(QKeySequence(Qt::Key_Escape), [this] { close(); });
    key(QKeySequence(Qt::Key_F12), [this] { close(); });
    key(QKeySequence(Qt::Key_F1), [this] {
        // click() also works on a hidden button, so without this check the key would open the
        // periods while the program is still locked.
        if (perioada_->isVisible()) perioada_->click();
    });
    key(QKeySequence(Qt::Key_F2), [this] {
        if (cereri_->isVisible()) cereri_->click();
    });

    // pressAdministration() goes through these two callables instead of calling the dialogs
    // directly, so assigning others changes what it opens.
    askPassword = [this] { return askAdminPassword(this); };
    showAdministration = [this] { openAdministration(); };
    ctx_.mainWindow = this;
    // The callback captures this window, so it must not be called once the window is destroyed.
    ctx_.workingMonthChanged = [this](const QString& text) { setWorkingMonth(text); };

    // Administrare and Iesire stay visible, so a locked program can still be unlocked or closed.
    for (QToolButton* b : {perioada_, cereri_, liste_, utilitare_}) b->setVisible(false);
    setWorkingMonth(ctx_.settings.read("VARIABILE", "LUNA_LUCRU"));
    setBacauVisible(admin_.bacauChosen());
    // Comes last because the height is taken from the size hint, which depends on the finished
    // bar.
    fitToScreen();
}

QToolButton* MainWindow::addButton(const char* name, const QString& caption, const QString& hint,
                                   const QString& icon) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);  // the hint is the tooltip only: the status panels keep their texts
    b->setIcon(programIcon(icon));
    b->setIconSize(QSize(40, 40));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Captions over 12 characters get the wide button: "Liste / Formulare" has 17 and gets 118
    // pixels, "Administrare" has exactly 12 and gets 92.
    b->setFixedSize(QSize(caption.size() > 12 ? 118 : 92, 76));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoRaise(true);
    // Lets eventFilter() turn Enter into a click.
    b->installEventFilter(this);
    return b;
}

void MainWindow::dropDown(QToolButton* button, QMenu* menu) {
    // The menu opens at the button's lower left corner, (0, 76) in its coordinates for a height of
    // 76. popup() returns at once, unlike exec().
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void MainWindow::setWorkMode(const QString& text) { mode_->setText(text); }
void MainWindow::setWorkingMonth(const QString& text) { month_->setText(text); }
QString MainWindow::workingMonth() const { return month_->text(); }
void MainWindow::setBacauVisible(bool visible) { bacau_->setVisible(visible); }
bool MainWindow::isUnlocked() const { return ctx_.workplace.unlocked; }

// Checks no password itself: call it only after authentication has succeeded. The flag is set in
// the shared workplace, where isUnlocked() reads it.
void MainWindow::unlock() {
    ctx_.workplace.unlocked = true;
    administrare_->setIcon(programIcon("administrare-deblocat"));
    for (QToolButton* b : {perioada_, cereri_, liste_, utilitare_}) b->setVisible(true);
    administrare_->repaint();
}

void MainWindow::pressAdministration() {
    bool unlocked = ctx_.workplace.unlocked;
    // Works on a local copy of the flag; this window sets the shared one in unlock(). An outcome
    // other than the two below changes nothing here.
    const admin::AuthOutcome outcome = admin::authenticate(unlocked, ctx_.settings, ctx_.op, askPassword);
    if (outcome == admin::AuthOutcome::ShowAdministration)
        showAdministration();
    else if (outcome == admin::AuthOutcome::Unlocked)
        unlock();
}

// The register opens only if the working month shown on the bar and the loaded settings pass the
// check. Otherwise the user is led to the administration, by way of the same authentication as its
// button.
void MainWindow::pressRegister() {
    if (admin::checkReportPreconditions(workingMonth(), admin_, ctx_.op, "Cereri"))
        actions::runAction(actions::kRegisterWindow, ctx_);
    else
        pressAdministration();
}

void MainWindow::openAdministration() {
    AdministrationWindow window(ctx_, admin_, this);
    // Connected before exec() so that the Bacau entry follows the county while the dialog is still
    // open.
    connect(&window, &AdministrationWindow::bacauVisibilityChanged, this, &MainWindow::setBacauVisible);
    window.exec();
    // However it closed, the fields go back to the stored settings.
    admin::loadAdministrationSettings(ctx_.settings, admin_, ctx_.workplace.homeFolder);
    // The brackets are read again from the same settings, so calculations and admin_ do not drift
    // apart after a save.
    aid::reloadBrackets(ctx_.settings);
    // Takes back a visibility change made during the dialog if the county was not saved.
    setBacauVisible(admin_.bacauChosen());
    // Done last, after the settings are reloaded, because it closes the main window.
    if (window.endProgramRequested()) closeWithoutSave();
}

void MainWindow::closeWithoutSave() {
    saveChoice_ = startup::SaveChoice::None;
    // Must be set before close(), or closeEvent() would decide again and overwrite the choice of
    // no save.
    closingDecided_ = true;
    close();
}

// Decides about saving once and keeps the answer in saveChoice_ before closed() is emitted, so a
// receiver can read it. A second close event skips the decision but still deletes the leftovers
// and emits again. The event is always accepted: nothing here can cancel the closing.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closingDecided_) {
        // perioada_ counts as not visible if the program was never unlocked or a restore has just
        // hidden it.
        saveChoice_ =
            startup::decideSaveAtClosing(ctx_.workplace, perioada_->isVisible(), admin_.caleSalvari, ctx_.op);
        closingDecided_ = true;
    }
    startup::deleteClosingLeftovers(ctx_.workplace.programFolder);
    event->accept();
    emit closed();
}

bool MainWindow::event(QEvent* event) {
    // Hovering over menu entries sends status tips, and the default handling would show them as
    // temporary messages that cover the status panels. Reporting the event as handled keeps the
    // panels in view.
    if (event->type() == QEvent::StatusTip) return true;
    return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter presses the focused button, as Space does.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            if (auto* b = qobject_cast<QToolButton*>(watched)) {
                b->click();
                // The key is consumed here, so the button does not handle it a second time.
                return true;
            }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Makes the window a strip along the top of the screen: as wide as the area left free by the
// taskbar, and only as high as its contents need. On a free area 1920 wide the window is resized
// to 1920. Without a screen the size stays as it is.
void MainWindow::fitToScreen() {
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        resize(area.width(), sizeHint().height());
        move(area.topLeft());
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Fitted again at each show, since the screen or the size hint may differ from what the
    // constructor saw.
    fitToScreen();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Maximizing or full screen would break the strip, so both are undone; minimizing is let
    // through. Resetting the state sends another change event, but with no state set it fails this
    // condition, so there is no endless loop.
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized) &&
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        setWindowState(Qt::WindowNoState);
        // Delayed until the event loop runs again, so that the fit comes after the state change
        // and is not overwritten by the restored geometry.
        QTimer::singleShot(0, this, &MainWindow::fitToScreen);
    }
}

}  // namespace focuvia::ui
