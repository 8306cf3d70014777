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
    if (!guard.start()) return 0;

    focuvia::actions::registerAll();
    focuvia::ui::ProgramRun run(focuvia::startup::StartupEnvironment::defaults(app.arguments().mid(1)));
    QObject::connect(&guard, &focuvia::startup::SingleInstance::raiseRequested, &run,
                     &focuvia::ui::ProgramRun::raise);
    QObject::connect(&run, &focuvia::ui::ProgramRun::finished, &app,
                     [](int code) { QApplication::exit(code); });
    run.begin();
    return app.exec();
}
