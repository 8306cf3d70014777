// A run of the program.
#include "ui/shell/ProgramRun.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "ui/Actions.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/StartWindow.h"

namespace focuvia::ui {

ProgramRun::ProgramRun(startup::StartupEnvironment env) : env_(std::move(env)) {}

ProgramRun::~ProgramRun() { delete main_; }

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
        delete main_;
        startup::finish(workplace_);
        emit finished(1);
        return;
    }
    start_->hide();
    main_->show();
    connect(main_, &MainWindow::closed, this, &ProgramRun::mainClosed, Qt::QueuedConnection);
}

void ProgramRun::mainClosed() {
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
    if (workplace_.mode() == Workplace::Mode::Backup) QDir(workplace_.programFolder).removeRecursively();
    startup::finish(workplace_);
    emit finished(0);
}

}  // namespace focuvia::ui
