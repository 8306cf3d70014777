// A whole run of the desktop program on a temporary program folder: start window, the
// start-up a second later, the main window with its caption and mode, the log of the
// start and the end, and the Temp folder gone at the end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include "storage/sql/Database.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ProgramRun.h"

using namespace focuvia;

namespace {

template <typename F>
bool waitUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(ProgramRunTest, StartMainWindowCloseAndTidy) {
    QTemporaryDir root;
    startup::StartupEnvironment env;
    env.programFolder = root.path() + "/prog";
    env.machineSettingsFolders = {root.path() + "/etc"};
    env.homeFolder = root.path() + "/home";
    env.dataHome = root.path() + "/share";
    env.operatorText = "PC1 - ana";
    env.startProcess = [](const QString&, const QStringList&, const QString&) { return true; };

    ui::ProgramRun run(env);
    int exitCode = -1;
    QObject::connect(&run, &ui::ProgramRun::finished, [&](int code) { exitCode = code; });
    run.begin();
    ASSERT_TRUE(waitUntil([&] { return run.mainWindow() && run.mainWindow()->isVisible(); }, 120000));
    ui::MainWindow* main = run.mainWindow();
    EXPECT_EQ(main->windowTitle(), "Focuvia  ver.1.0046");
    EXPECT_EQ(main->findChild<QLabel*>("WorkMode")->text(), "Lucru local.");
    EXPECT_TRUE(QFileInfo::exists(root.path() + "/prog/Temp"));
    EXPECT_FALSE(main->isUnlocked());

    main->close();
    ASSERT_TRUE(waitUntil([&] { return exitCode >= 0; }, 60000));
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/prog/Temp"));
    Database db;
    const ResultSet log = db.query("SELECT ACTIUNE, UTILIZATOR FROM " +
                                   Database::table(root.path() + "/prog/Data/Log.dbf") + " ORDER BY IDLOG");
    ASSERT_EQ(log.rowCount(), 2);
    EXPECT_EQ(log.text(0, "ACTIUNE"), "Pornire program");
    EXPECT_EQ(log.text(1, "ACTIUNE"), "Inchidere Program.");
    EXPECT_EQ(log.text(1, "UTILIZATOR"), "PC1 - ana");
}

}  // namespace
