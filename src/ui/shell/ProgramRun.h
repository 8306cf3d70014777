// One run of the desktop program: the start window, the start-up after it has been
// painted, the main window, and what follows its closing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <memory>

#include "safety/admin/Administration.h"
#include "services/startup/Startup.h"
#include "ui/AppContext.h"
#include "ui/common/QtOperator.h"

namespace focuvia::ui {

class MainWindow;
class StartWindow;

class ProgramRun : public QObject {
    Q_OBJECT
public:
    explicit ProgramRun(startup::StartupEnvironment env);
    ~ProgramRun() override;
    // Shows the start window; the start-up runs about a second later.
    void begin();
    // Another copy asked us to come to the front.
    void raise();
    MainWindow* mainWindow() const;

signals:
    void finished(int exitCode);

private:
    void runStartup();
    void mainClosed();
    // The sealed months at start: the cheap check now, the full one on a thread.
    void checkSeals();
    void reportChangedSeals(const QStringList& months);

    startup::StartupEnvironment env_;
    Workplace workplace_;
    Database db_;
    Settings settings_{workplace_};
    QtOperator op_;
    admin::AdministrationValues admin_;
    AppContext ctx_{workplace_, db_, settings_, op_};
    std::unique_ptr<StartWindow> start_;
    QPointer<MainWindow> main_;
    QThread* sealCheck_ = nullptr;
};

}  // namespace focuvia::ui
