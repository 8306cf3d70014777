// A run of the program.
#include "ui/shell/ProgramRun.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "applications/seal/Seal.h"
#include "storage/ChangeLog.h"
#include "ui/Actions.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/StartWindow.h"

namespace focuvia::ui {

// Drives the program from the start window to the exit code, as a chain of event loop callbacks.
// begin() schedules runStartup(), which fills the start window through its StartupView side,
// builds the main window from the caption and work mode left there, and starts the check of the
// seals. The closed signal of the main window then leads to mainClosed(), which logs the end,
// saves if asked and cleans up. Each ending emits finished, with 0 for a normal one and 1 for a
// failed start.
ProgramRun::ProgramRun(startup::StartupEnvironment env) : env_(std::move(env)) {}

// The thread is waited for because Qt does not allow a running QThread to be destroyed. The main
// window goes here, ahead of the members, since it holds references to ctx_ and admin_.
ProgramRun::~ProgramRun() {
    if (sealCheck_) {
        sealCheck_->wait();
        delete sealCheck_;
    }
    delete main_;
}

MainWindow* ProgramRun::mainWindow() const { return main_; }

void ProgramRun::begin() {
    start_ = std::make_unique<StartWindow>();
    start_->show();
    if (!env_.instanceProblem.isEmpty())
        op_.message("Pornire program",
                    "\rNu pot verifica daca programul mai este pornit:\r" + env_.instanceProblem +
                        "\rPornesc totusi, cu un folder Temp separat (" + env_.tempFolderName + ").",
                    BtnOK, KindWarning);
    QTimer::singleShot(1000, this, &ProgramRun::runStartup);
}

void ProgramRun::raise() {
    // Until runStartup() has built the main window, the start window is the one brought forward.
    QWidget* w = main_ ? static_cast<QWidget*>(main_) : start_.get();
    if (!w) return;
    if (w->isMinimized()) w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
}

void ProgramRun::runStartup() {
    const startup::StartupResult result = startup::runStartup(env_, workplace_, admin_, op_, *start_);
    if (result.outcome == startup::Outcome::EndProgram) {
        emit finished(0);
        return;
    }
    if (result.outcome == startup::Outcome::Failed) {
        start_->showError(result.error);  // the start window stays with the error
        start_->setFocus();
        connect(start_.get(), &StartWindow::closeRequested, this, [this] {
            startup::finish(workplace_);
            emit finished(1);
        });
        return;
    }
    main_ = new MainWindow(ctx_, admin_);
    main_->setWindowTitle(start_->caption());
    main_->setWorkMode(start_->workMode());
    op_.setMainWindow(main_);
    try {
        startup::logStart(workplace_, db_);
    } catch (const StorageError& e) {
        // From here on an error ends the program, after its Temp folder has gone.
        op_.message("Pornire program", e.message(), BtnOK, KindError);
        // main_ is a QPointer, so this delete also sets it to null and the destructor has nothing
        // left to delete.
        delete main_;
        startup::finish(workplace_);
        emit finished(1);
        return;
    }
    start_->hide();
    main_->show();
    // The queued connection lets the window finish its close event before mainClosed() shows
    // messages, saves and ends the run.
    connect(main_, &MainWindow::closed, this, &ProgramRun::mainClosed, Qt::QueuedConnection);
    checkSeals();
}

void ProgramRun::checkSeals() {
    try {
        const seal::QuickCheck quick = seal::quickCheckSeals(db_, workplace_, settings_);
        if (!quick.changedMonths.isEmpty()) {
            reportChangedSeals(quick.changedMonths);
            return;
        }
        if (!quick.needsFull) return;
    } catch (const StorageError&) {
        return;  // a table that cannot be read is reported by the operation that needs it
    }
    // The marks moved since a seal: every sealed month is recomputed on a thread of its own
    // (its own connection to the tables), and only a changed one is said.
    auto changed = std::make_shared<QStringList>();
    // The thread works on its own copy of the workplace. The list of months is kept alive by both
    // lambdas and read only after the thread has finished, so it needs no lock.
    const Workplace w = workplace_;
    sealCheck_ = QThread::create([w, changed] {
        try {
            Database db;
            const Settings s(w);
            for (const seal::SealCheck& c : seal::verifySeals(db, w, s))
                if (c.changed) *changed << c.month;
        } catch (const StorageError&) {
        }
    });
    // With this as context the handler runs in the GUI thread. It clears sealCheck_, so that
    // neither mainClosed() nor the destructor waits on a deleted thread.
    connect(sealCheck_, &QThread::finished, this, [this, changed] {
        sealCheck_->deleteLater();
        sealCheck_ = nullptr;
        if (!changed->isEmpty() && main_) reportChangedSeals(*changed);
    });
    sealCheck_->start(QThread::LowPriority);
}

void ProgramRun::reportChangedSeals(const QStringList& months) {
    QStringList lines;
    for (const QString& m : months) lines << seal::outsideChangeText(m);
    try {
        // A failed log entry ends the logging but not the report: the message below still names
        // every month.
        for (const QString& l : lines) AddLog(db_, workplace_, "Verificare sigilii: " + l);
    } catch (const StorageError&) {
    }
    op_.message("Luni inchise", lines.join("\r") + "\rVerificati luna cu hartia semnata (Administrare, Inchide luna).",
                BtnOK, KindError);
}

void ProgramRun::mainClosed() {
    if (sealCheck_) sealCheck_->wait();  // the background check of the seals ends first
    try {
        startup::logEnd(workplace_, db_);
    } catch (const StorageError& e) {
        op_.message("Eroare", e.message(), BtnOK, KindError);
    }
    if (main_) {
        const startup::SaveChoice choice = main_->saveChoice();
        if (choice != startup::SaveChoice::None)
            actions::runAction(actions::kSaveAtClosing, ctx_,
                               {{"intoArchive", choice == startup::SaveChoice::BackToArchive}});
    }
    // The folder is removed with all its contents, so this comes after the save and only in Backup
    // mode.
    if (workplace_.mode() == Workplace::Mode::Backup) QDir(workplace_.programFolder).removeRecursively();
    startup::finish(workplace_);
    emit finished(0);
}

}  // namespace focuvia::ui
