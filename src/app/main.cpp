// Entry point of the Focuvia desktop program: one copy per user (a second start brings
// the running copy to the front and ends), the start window, then the main window.
#include <QApplication>

#include "services/startup/SingleInstance.h"
#include "services/startup/Startup.h"
#include "ui/Actions.h"
#include "ui/common/AppSetup.h"
#include "ui/shell/ProgramRun.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    focuvia::ui::setUpApplication(app);  // names, icon, tooltips, Romanian Qt dialogs

    focuvia::startup::SingleInstance guard;
    const auto instance = guard.start();
    if (instance == focuvia::startup::SingleInstance::Start::OtherCopy) return 0;  // it came to the front

    focuvia::actions::registerAll();
    auto env = focuvia::startup::StartupEnvironment::defaults(app.arguments().mid(1));
    if (instance == focuvia::startup::SingleInstance::Start::Unavailable) {
        // Another copy may be running unseen: this one works in a Temp folder of its own,
        // so that whichever closes first does not delete the other's files.
        env.instanceProblem = guard.errorString();
        env.tempFolderName = "Temp-" + QString::number(QCoreApplication::applicationPid());
    }
    focuvia::ui::ProgramRun run(std::move(env));
    QObject::connect(&guard, &focuvia::startup::SingleInstance::raiseRequested, &run,
                     &focuvia::ui::ProgramRun::raise);
    QObject::connect(&run, &focuvia::ui::ProgramRun::finished, &app,
                     [](int code) { QApplication::exit(code); });
    run.begin();
    return app.exec();
}
