// Entry point of the Focuvia desktop program: one copy per user (a second start brings
// the running copy to the front and ends), the start window, then the main window.
#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QToolTip>

#include "services/startup/SingleInstance.h"
#include "services/startup/Startup.h"
#include "ui/Actions.h"
#include "ui/shell/ProgramRun.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Focuvia");
    QApplication::setApplicationDisplayName("Focuvia");
    QApplication::setWindowIcon(QIcon(":/files/icons/focuvia.svg"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Hints on a white ground.
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, Qt::white);
    tips.setColor(QPalette::ToolTipText, QColor("#202020"));
    QToolTip::setPalette(tips);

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
