// The start-up sequence on temporary program folders: tables, the per-machine settings
// fallback, the network check, the pending update and its signature, the command line,
// the updater's arguments, the texts shown, and the Temp folder at the end.
#include <gtest/gtest.h>
#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include "core/Cp1250.h"
#include "core/Helpers.h"
#include "core/Settings.h"
#include "safety/backup/Backup.h"
#include "services/startup/OldInstallation.h"
#include "services/startup/Startup.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/Programs.h"
#include "support/TestFolders.h"
#include "support/Programs.h"

using namespace focuvia;
using namespace focuvia::startup;
using focuvia::test::FakeOperator;
using focuvia::test::writeFile;

namespace {

struct Started {
    QString program;
    QStringList args;
    QString folder;
};

class RecordingView : public StartupView {
public:
    void setStatus(const QString& t) override { statuses << t; }
    void setWorkMode(const QString& t) override { workMode = t; }
    void setServerLabel(const QString& t) override { server = t; }
    void setCaption(const QString& t) override { caption = t; }
    QStringList statuses;
    QString workMode, server, caption;
};

class StartupTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    FakeOperator op;
    RecordingView view;
    std::vector<Started> started;
    Workplace w;
    admin::AdministrationValues admin;

    QString program() const { return root.path() + "/prog"; }
    StartupEnvironment env(QStringList args = {}) {
        StartupEnvironment e;
        e.programFolder = program();
        e.machineSettingsFolders = {root.path() + "/etc", root.path() + "/config"};
        e.arguments = std::move(args);
        e.programFile = root.path() + "/bin/focuvia";
        e.homeFolder = root.path() + "/home";
        e.dataHome = root.path() + "/share";
        e.operatorText = "PC1 - ana";
        e.startProcess = [this](const QString& p, const QStringList& a, const QString& f) {
            started.push_back({p, a, f});
            return true;
        };
        return e;
    }
    StartupResult start(StartupEnvironment e) {
        w = Workplace();
        admin = admin::AdministrationValues();
        return runStartup(std::move(e), w, admin, op, view);
    }
    Settings localSettings() const {
        static Workplace copy;
        copy = w;
        copy.dataFolder = copy.localDataFolder;
        return Settings(copy);
    }
};

TEST_F(StartupTest, EmptyFolderGetsTablesOnceAndTheMainWindowTexts) {
    const StartupResult first = start(env());
    ASSERT_EQ(first.outcome, Outcome::ShowMainWindow) << first.error.toStdString();
    EXPECT_EQ(w.programFolder, program());
    EXPECT_EQ(w.dataFolder, program() + "/Data");
    EXPECT_EQ(w.localDataFolder, w.dataFolder);
    EXPECT_EQ(w.tempFolder, program() + "/Temp");
    EXPECT_EQ(w.operatorText, "PC1 - ana");
    EXPECT_FALSE(w.unlocked);
    EXPECT_EQ(w.machineSettingsFolder, root.path() + "/etc");
    EXPECT_EQ(w.homeFolder, root.path() + "/home");
    for (const char* t : {"Cereri", "Oameni", "Log"}) EXPECT_TRUE(Database::tableExists(w.table(t))) << t;
    EXPECT_EQ(first.created.size(), 3);
    EXPECT_TRUE(view.statuses.contains("Verific baza de date ..."));
    EXPECT_EQ(view.workMode, "Lucru local.");
    EXPECT_EQ(view.caption, "Focuvia  ver.1.0046");
    EXPECT_TRUE(op.messages.empty());

    Settings s(w);
    EXPECT_EQ(s.readLocal("CALE"), program());
    EXPECT_EQ(s.readLocal("VER"), "1.0046");
    EXPECT_EQ(s.readNumber("95", "VER"), 10046);
    EXPECT_EQ(admin.caleSalvari, test::firstUseSaveFolder(root.path() + "/home"));
    EXPECT_TRUE(QFileInfo::exists(root.path() + "/share/mime/packages/focuvia-vx3.xml"));

    const StartupResult second = start(env());
    ASSERT_EQ(second.outcome, Outcome::ShowMainWindow);
    EXPECT_TRUE(second.created.isEmpty());
    EXPECT_TRUE(second.written.isEmpty());
    // Packing once a week: the first start packed the three tables, the second none.
    EXPECT_EQ(first.packed.size(), 3);
    EXPECT_TRUE(second.packed.isEmpty());

    // Step 26.
    writeFile(w.tempFolder + "/TmpFocuvia/Lege0.pdf", "x");
    finish(w);
    EXPECT_FALSE(QFileInfo::exists(w.tempFolder));
}

// A damaged core table: the operator is told, naming the file, and the start-up leaves it
// byte for byte as it was (no pack, no upgrade) while it goes on with the others.
TEST_F(StartupTest, DamagedTableIsNamedAndLeftAsItIs) {
    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    const QString cereri = w.table("Cereri");
    {
        Database db;
        db.exec("INSERT INTO " + Database::table(cereri) + " (NRCRT) VALUES (1)");
    }
    QByteArray bytes = test::readFile(cereri);
    bytes[10] = char(uint8_t(bytes[10]) + 1);  // a record length one past the columns
    writeFile(cereri, bytes);
    Settings(w).write("CONST", "LASTPACK", "0");  // the weekly pack is due
    op.messages.clear();
    const StartupResult again = start(env());
    EXPECT_EQ(again.outcome, Outcome::ShowMainWindow) << again.error.toStdString();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Verificare baza de date");
    EXPECT_TRUE(op.messages[0].text.contains("Cereri.dbf") && op.messages[0].text.contains("difera de suma coloanelor"))
        << op.messages[0].text.toStdString();
    EXPECT_EQ(op.messages[0].kind, KindError);
    EXPECT_EQ(test::readFile(cereri), bytes);
    EXPECT_FALSE(again.packed.contains("Cereri"));
}

TEST_F(StartupTest, MachineSettingsMoveWhenTheFirstFolderCannotBeWritten) {
    ASSERT_TRUE(writeFile(root.path() + "/etc", "a file where the folder should be"));
    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    EXPECT_EQ(w.machineSettingsFolder, root.path() + "/config");
    EXPECT_EQ(ini::read(root.path() + "/config/DOD.dII", "TESTUS", "Test", "gone"), "gone");
    EXPECT_EQ(ini::read(root.path() + "/config/DOD.dII", "95", "CALE"), program());
}

TEST_F(StartupTest, NetworkFolderWithoutLogIsRefused) {
    const QString server = root.path() + "/server";
    start(env());  // a local start first, so that the per-machine file exists
    Settings(w).writeLocal("SERVER", server);
    writeFile(server + "/Cereri.dbf", "x");
    writeFile(server + "/Oameni.dbf", "x");
    op.messages.clear();
    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Conectare server");
    EXPECT_EQ(op.messages[0].text, "Baza de date " + server +
                                       "\rNU este accesibila sau este incompleta!\rVerificati conexiunea si "
                                       "baza si reporniti programul!");
    EXPECT_EQ(op.messages[0].kind, KindError);
    EXPECT_EQ(w.dataFolder, w.localDataFolder);
    EXPECT_EQ(w.mode(), Workplace::Mode::Local);
    EXPECT_EQ(view.workMode, "Lucru local.");
    EXPECT_EQ(Settings(w).readLocal("SERVER"), server);  // tried again next time
}

TEST_F(StartupTest, CompleteNetworkFolderIsUsed) {
    // A real data folder on the "server": made by a local start of another program folder.
    const QString serverProgram = root.path() + "/serverprog";
    StartupEnvironment e = env();
    e.programFolder = serverProgram;
    e.machineSettingsFolders = {serverProgram + "/etc"};
    ASSERT_EQ(start(e).outcome, Outcome::ShowMainWindow);
    const QString server = w.dataFolder;

    start(env());
    Settings(w).writeLocal("SERVER", server);
    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    EXPECT_EQ(w.dataFolder, server);
    EXPECT_EQ(w.mode(), Workplace::Mode::Network);
    EXPECT_EQ(view.workMode, "Lucru in retea: " + server);
    EXPECT_EQ(view.server, server);
    EXPECT_EQ(admin.caleServer, server);
}

TEST_F(StartupTest, CommandLineArchives) {
    // Not a .VX3, or a path that does not exist: a normal start.
    writeFile(root.path() + "/notes.txt", "x");
    ASSERT_EQ(start(env({root.path() + "/notes.txt"})).outcome, Outcome::ShowMainWindow);
    EXPECT_TRUE(w.openedArchive.isEmpty());
    ASSERT_EQ(start(env({root.path() + "/missing.VX3"})).outcome, Outcome::ShowMainWindow);
    EXPECT_TRUE(w.openedArchive.isEmpty());
    EXPECT_TRUE(op.messages.empty());

    // A .VX3 while archives cannot be opened as data: said so, then a normal start.
    writeFile(root.path() + "/Salvare.vx3", "x");
    ASSERT_EQ(start(env({root.path() + "/Salvare.vx3"})).outcome, Outcome::ShowMainWindow);
    EXPECT_TRUE(w.openedArchive.isEmpty());
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Deschidere salvare");

    // With the archive reader: the working copy lives under Temp.
    StartupEnvironment e = env({root.path() + "/Salvare.vx3"});
    QString unpackedInto;
    e.openArchiveAsData = [&](const QString&, const QString& data, Operator&) {
        unpackedInto = data;
        return true;
    };
    ASSERT_EQ(start(e).outcome, Outcome::ShowMainWindow);
    EXPECT_EQ(w.mode(), Workplace::Mode::Backup);
    EXPECT_EQ(w.programFolder, program() + "/Temp/SAV0");
    EXPECT_EQ(unpackedInto, program() + "/Temp/SAV0/Data");
    EXPECT_EQ(w.dataFolder, unpackedInto);
    EXPECT_EQ(view.workMode, "Lucru in salvarea: SALVARE.VX3.");
    EXPECT_TRUE(Database::tableExists(w.table("Cereri")));
}

TEST_F(StartupTest, BackupModeOnARealArchive) {
    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    Settings(w).write("SETARI", "PRIMARIA", "Racova");
    const QString archive = root.path() + "/12122023_1.VX3";
    ASSERT_TRUE(backup::SaveDataTo(w, op, archive));
    Settings(w).write("SETARI", "PRIMARIA", "Alta");

    StartupEnvironment e = env({archive});
    e.openArchiveAsData = [](const QString& a, const QString& data, Operator& o) {
        return backup::OpenArchiveAsData(o, a, data);
    };
    ASSERT_EQ(start(e).outcome, Outcome::ShowMainWindow);
    EXPECT_EQ(w.mode(), Workplace::Mode::Backup);
    EXPECT_EQ(admin.localit, "Racova");  // the archive's settings, not the local ones
    EXPECT_EQ(view.workMode, "Lucru in salvarea: 12122023_1.VX3.");
}

class PendingUpdateTest : public StartupTest {
protected:
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
        ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
        started.clear();
    }
    void placeUpdate(bool signedWell) {
        const QByteArray bytes = "#!/bin/sh\nexit 0\n";
        writeFile(program() + "/UpFocuvia", bytes);
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(bytes.constData()),
                             quint64(bytes.size()), sk);
        if (!signedWell) sig[0] ^= 1;
        writeFile(program() + "/UpFocuvia.sig", QByteArray(reinterpret_cast<const char*>(sig), sizeof sig));
        Settings(w).writeLocal("UPDATEKEY", QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toHex());
    }
};

TEST_F(PendingUpdateTest, AnUnsignedUpdateIsNeverRun) {
    placeUpdate(false);
    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    for (const Started& s : started) EXPECT_NE(s.program, program() + "/UpFocuvia");
    EXPECT_NE(localSettings().read("CONST", "Lansat"), "DA");
    EXPECT_TRUE(QFileInfo::exists(program() + "/UpFocuvia"));
}

TEST_F(PendingUpdateTest, SignedUpdateRunsOnceThenGoesThenTheMarkResets) {
    placeUpdate(true);
    EXPECT_EQ(start(env()).outcome, Outcome::EndProgram);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, program() + "/UpFocuvia");
    EXPECT_EQ(started[0].args, QStringList({root.path() + "/bin/focuvia"}));
    EXPECT_EQ(started[0].folder, program());
    EXPECT_EQ(localSettings().read("CONST", "Lansat"), "DA");

    started.clear();
    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    EXPECT_FALSE(QFileInfo::exists(program() + "/UpFocuvia"));
    EXPECT_EQ(localSettings().read("CONST", "Lansat"), "DA");

    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    EXPECT_EQ(localSettings().read("CONST", "Lansat"), "NU");
}

TEST_F(StartupTest, UpdaterIsReplacedAndStartedWithItsArguments) {
    StartupEnvironment e = env();
    e.updaterSource = root.path() + "/bin/focuvia-updater";
    writeFile(e.updaterSource, "new updater");
    writeFile(program() + "/UpGrade", "old updater");
    ASSERT_EQ(start(e).outcome, Outcome::ShowMainWindow);
    EXPECT_EQ(focuvia::test::readFile(program() + "/UpGrade"), "new updater");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, program() + "/UpGrade");
    EXPECT_EQ(started[0].args, QStringList({"95", "1.0046", "-1", "nespecificata"}));
    EXPECT_EQ(started[0].folder, program());

    Settings(w).write("SETARI", "JUDET", "BACAU");
    Settings(w).write("SETARI", "PRIMARIA", " Racova ");
    started.clear();
    ASSERT_EQ(start(e).outcome, Outcome::ShowMainWindow);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].args, QStringList({"95", "1.0046", "3", "Racova"}));
}

TEST(StartupTexts, VersionCaptionAndModes) {
    EXPECT_EQ(versionLabel(1.0046), "ver. 1.0046");
    EXPECT_EQ(versionLabel(1.01), "ver. 1.0100");
    EXPECT_EQ(versionLabel(2), "ver. 2.0000");
    EXPECT_EQ(mainCaption(1.01), "Focuvia  ver.1.0100");
    Workplace w;
    w.dataFolder = w.localDataFolder = "/p/Data";
    EXPECT_EQ(workModeText(w), "Lucru local.");
    w.dataFolder = "/srv/date";
    EXPECT_EQ(workModeText(w), "Lucru in retea: /srv/date");
    w.openedArchive = "/home/ana/salvari/12122023_1.vx3";
    EXPECT_EQ(workModeText(w), "Lucru in salvarea: 12122023_1.VX3.");
}

TEST(OperatorText, ComputerCutTo15AndAMissingUserNamed) {
    const struct {
        const char* computer;
        const char* user;
        const char* text;
    } cases[] = {
        {"PC1", "ana", "PC1 - ana"},
        {"birou-asistenta-sociala", "ion", "birou-asistenta - ion"},  // 15 characters kept
        {"123456789012345", "x", "123456789012345 - x"},
        {"vm", "", "vm - Necunoscut"},
        {"vm", "  ", "vm - Necunoscut"},
    };
    for (const auto& c : cases) EXPECT_EQ(operatorText(c.computer, c.user), QString(c.text)) << c.computer;
}

TEST(OperatorText, WithUSERUnsetTheSystemsLogOnNameIsUsed) {
    FOCUVIA_LINUX_ONLY("asks the Linux program id for the log-on name");
    QProcess id;
    id.start("id", {"-un"});
    ASSERT_TRUE(id.waitForFinished(5000));
    const QString logon = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(logon.isEmpty());
    const QByteArray user = qgetenv("USER"), username = qgetenv("USERNAME");
    qunsetenv("USER");
    qunsetenv("USERNAME");
    const QString text = buildOperatorText();
    if (!user.isNull()) qputenv("USER", user);
    if (!username.isNull()) qputenv("USERNAME", username);
    EXPECT_EQ(text, QHostInfo::localHostName().left(15) + " - " + logon);
    EXPECT_FALSE(text.endsWith(" - "));
}

#ifndef _WIN32
// Another running copy, as far as the Temp folders go: a process holding the lock of a
// Temp folder until its standard input closes.
class TempHolder {
public:
    explicit TempHolder(const QString& lockFile) {
        p_.start("python3", {"-c",
                             "import fcntl,sys\n"
                             "f=open(sys.argv[1],'a+')\n"
                             "fcntl.lockf(f,fcntl.LOCK_EX|fcntl.LOCK_NB,1,0)\n"
                             "print('ready',flush=True)\n"
                             "sys.stdin.read()\n",
                             lockFile});
        ready_ = p_.waitForStarted(30000);
        while (ready_ && !p_.readAllStandardOutput().contains("ready") && p_.state() == QProcess::Running)
            p_.waitForReadyRead(30000);
        ready_ = ready_ && p_.state() == QProcess::Running;
    }
    ~TempHolder() { stop(); }
    bool ready() const { return ready_; }
    void stop() {
        if (p_.state() == QProcess::NotRunning) return;
        p_.closeWriteChannel();
        p_.waitForFinished(30000);
    }

private:
    QProcess p_;
    bool ready_ = false;
};

TEST(StartupTempFolder, LeftoversGoOnlyWhenTheirCopyIsGone) {
    test::TestFolders folders;
    StartupEnvironment e;
    e.programFolder = folders.root() + "/prog";
    e.machineSettingsFolders = {folders.root() + "/etc"};
    e.homeFolder = folders.root();
    const QString prog = e.programFolder;
    // A copy still running in Temp; two that are gone: one with its lock file left, one
    // from before the lock files (none).
    ASSERT_TRUE(writeFile(prog + "/Temp/TmpFocuvia/Disp0.rtf", "{\\rtf1 the other copy's}"));
    ASSERT_TRUE(writeFile(prog + "/Temp-77777/TmpFocuvia/Disp0.rtf", "gone"));
    ASSERT_TRUE(writeFile(prog + "/Temp-77777.lock", ""));
    ASSERT_TRUE(writeFile(prog + "/Temp-88888/SaveRA0/Cereri.dbf", "gone"));
    ASSERT_TRUE(writeFile(prog + "/Tempo/keep.txt", "not a Temp folder"));
    TempHolder other(prog + "/Temp.lock");
    ASSERT_TRUE(other.ready());

    Workplace w;
    admin::AdministrationValues admin;
    FakeOperator op;
    StartupView view;
    ASSERT_EQ(runStartup(e, w, admin, op, view).outcome, Outcome::ShowMainWindow);
    EXPECT_EQ(w.tempFolder, prog + "/Temp-" + QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(QFileInfo(w.tempFolder).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                          QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::Permissions());
    EXPECT_TRUE(QFileInfo::exists(prog + "/Temp/TmpFocuvia/Disp0.rtf")) << "its copy still runs";
    EXPECT_FALSE(QFileInfo::exists(prog + "/Temp-77777"));
    EXPECT_FALSE(QFileInfo::exists(prog + "/Temp-77777.lock"));
    EXPECT_FALSE(QFileInfo::exists(prog + "/Temp-88888"));
    EXPECT_TRUE(QFileInfo::exists(prog + "/Tempo/keep.txt"));
    // A scratch folder made in it is the owner's alone too.
    const QString scratch = TempFolder(w, "SaveRA");
    ASSERT_FALSE(scratch.isEmpty());
    EXPECT_FALSE(QFileInfo(scratch).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther));
    finish(w);
    EXPECT_FALSE(QFileInfo::exists(w.tempFolder));
    EXPECT_FALSE(QFileInfo::exists(w.tempFolder + ".lock"));

    // Once the other copy has ended, the next start takes Temp and clears what it left.
    other.stop();
    Workplace w2;
    ASSERT_EQ(runStartup(e, w2, admin, op, view).outcome, Outcome::ShowMainWindow);
    EXPECT_EQ(w2.tempFolder, prog + "/Temp");
    EXPECT_FALSE(QFileInfo::exists(prog + "/Temp/TmpFocuvia/Disp0.rtf"));
    finish(w2);
}
#endif

// focuvia-tool claims the Temp folder beside the data folder for its run, as the program
// does: a program starting while the tool runs leaves the tool's scratch files alone, and
// a tool started while the program holds "Temp" works in a Temp folder of its own. The
// tool is held at its start by --password-stdin (it waits for the line), its claim made.
class ToolRunInTemp {
public:
    ToolRunInTemp(const QString& dataFolder, const QString& tempFolder) {
        p_.start(test::toolPath(), {"check", dataFolder, "--password-stdin"});
        if (!p_.waitForStarted(30000)) return;
        // The folder of the claim is made once its lock is held ("Temp-" stands for the
        // tool's own "Temp-<process id>").
        for (int i = 0; i < 3000 && p_.state() == QProcess::Running; ++i) {
            const QString f = tempFolder.endsWith("-") ? tempFolder + QString::number(p_.processId()) : tempFolder;
            if (QFileInfo(f).isDir()) {
                claimed_ = f;
                return;
            }
            p_.waitForFinished(10);
        }
    }
    ~ToolRunInTemp() { end(); }
    QString claimed() const { return claimed_; }
    int end() {
        if (p_.state() != QProcess::NotRunning) {
            p_.write("\n");
            p_.closeWriteChannel();
            p_.waitForFinished(60000);
        }
        return p_.exitCode();
    }

private:
    QProcess p_;
    QString claimed_;
};

TEST(StartupTempFolder, AToolRunKeepsItsTempWhileTheProgramStarts) {
    ASSERT_TRUE(test::isBuilt(test::toolPath()));
    test::TestFolders folders;
    StartupEnvironment e;
    e.programFolder = folders.root() + "/prog";
    e.machineSettingsFolders = {folders.root() + "/etc"};
    e.homeFolder = folders.root();
    const QString prog = e.programFolder;
    ASSERT_TRUE(QDir().mkpath(prog + "/Data"));
    admin::AdministrationValues admin;
    FakeOperator op;
    StartupView view;
    {
        ToolRunInTemp tool(prog + "/Data", prog + "/Temp");
        ASSERT_EQ(tool.claimed(), prog + "/Temp");
        ASSERT_TRUE(writeFile(prog + "/Temp/TmpFocuvia/SaveTmp0.tmp", "the tool's scratch file"));
        Workplace w;
        ASSERT_EQ(runStartup(e, w, admin, op, view).outcome, Outcome::ShowMainWindow);
        EXPECT_EQ(w.tempFolder, prog + "/Temp-" + QString::number(QCoreApplication::applicationPid()));
        EXPECT_EQ(test::readFile(prog + "/Temp/TmpFocuvia/SaveTmp0.tmp"), "the tool's scratch file");
        finish(w);
        EXPECT_TRUE(QFileInfo::exists(prog + "/Temp/TmpFocuvia/SaveTmp0.tmp"));
        EXPECT_EQ(tool.end(), 0);
        // The tool's run over, its Temp folder went with it.
        EXPECT_FALSE(QFileInfo::exists(prog + "/Temp"));
    }
    // The program holding Temp: the tool takes a folder of its own and gives it back.
    Workplace w;
    ASSERT_EQ(runStartup(e, w, admin, op, view).outcome, Outcome::ShowMainWindow);
    ASSERT_EQ(w.tempFolder, prog + "/Temp");
    ASSERT_TRUE(writeFile(w.tempFolder + "/TmpFocuvia/Disp0.rtf", "the program's"));
    {
        ToolRunInTemp tool(prog + "/Data", prog + "/Temp-");
        ASSERT_FALSE(tool.claimed().isEmpty());
        EXPECT_EQ(tool.end(), 0);
        EXPECT_FALSE(QFileInfo::exists(tool.claimed()));
        EXPECT_FALSE(QFileInfo::exists(tool.claimed() + ".lock"));
    }
    EXPECT_EQ(test::readFile(w.tempFolder + "/TmpFocuvia/Disp0.rtf"), "the program's");
    finish(w);
}

TEST(StartupTempFolder, ACopyWithoutTheInstanceGuardWorksInItsOwnTemp) {
    test::TestFolders folders;
    StartupEnvironment e;
    e.programFolder = folders.root() + "/prog";
    e.machineSettingsFolders = {folders.root() + "/etc"};
    e.homeFolder = folders.root();
    e.tempFolderName = "Temp-4242";
    Workplace w;
    admin::AdministrationValues admin;
    FakeOperator op;
    StartupView view;
    ASSERT_EQ(runStartup(e, w, admin, op, view).outcome, Outcome::ShowMainWindow);
    EXPECT_EQ(w.tempFolder, e.programFolder + "/Temp-4242");
    EXPECT_TRUE(QFileInfo(w.tempFolder).isDir());
    finish(w);
    EXPECT_FALSE(QFileInfo::exists(w.tempFolder));
}

TEST(ProgramFolder, EnvironmentOverrides) {
    QTemporaryDir dir;
    qputenv("FOCUVIA_HOME", (dir.path() + "/home/").toUtf8());
    EXPECT_EQ(resolveProgramFolder("/nowhere"), dir.path() + "/home");
    qunsetenv("FOCUVIA_HOME");
    EXPECT_EQ(resolveProgramFolder(dir.path()), dir.path());
}

#ifdef _WIN32
// Installed under Program Files, the program keeps its local files in %ProgramData%\Focuvia
// even when the one who starts it could write beside it (an administrator; anyone under
// Wine); a portable copy elsewhere keeps them beside itself.
TEST(ProgramFolder, AnInstallationUnderProgramFilesUsesProgramData) {
    qunsetenv("FOCUVIA_HOME");
    const QString programFiles = QDir::cleanPath(QDir::fromNativeSeparators(qEnvironmentVariable("ProgramFiles")));
    ASSERT_FALSE(programFiles.isEmpty());
    const QString machine = QDir::cleanPath(QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData"))) + "/Focuvia";
    for (const QString& installed : {programFiles + "/Focuvia", programFiles.toUpper() + "\\Focuvia"})
        EXPECT_EQ(resolveProgramFolder(installed), machine) << installed.toStdString();
    QTemporaryDir portable;
    EXPECT_EQ(resolveProgramFolder(portable.path()), portable.path());
}
#endif

// FOCUVIA_MACHINE_DIR alone names the per-machine settings folder; without it the
// computer's /etc/focuvia comes first, then the user's config folder.
TEST(MachineFolder, EnvironmentMovesThePerMachineSettings) {
    QTemporaryDir dir;
    const QByteArray before = qgetenv("FOCUVIA_MACHINE_DIR");
    qputenv("FOCUVIA_MACHINE_DIR", (dir.path() + "/masina/").toUtf8());
    EXPECT_EQ(machineSettingsCandidates(), QStringList{dir.path() + "/masina"});
    EXPECT_EQ(StartupEnvironment::defaults({}).machineSettingsFolders, QStringList{dir.path() + "/masina"});
    qunsetenv("FOCUVIA_MACHINE_DIR");
    const QStringList plain = machineSettingsCandidates();
#ifdef _WIN32
    // Windows: %ProgramData%\Focuvia only, which every user of the PC reads and writes.
    EXPECT_EQ(plain, QStringList{QDir::cleanPath(QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData"))) +
                                 "/Focuvia"});
#else
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0], "/etc/focuvia");
    EXPECT_TRUE(plain[1].endsWith("/focuvia"));
#endif
    qputenv("FOCUVIA_MACHINE_DIR", before);
}

}  // namespace

namespace {

// Notes, for every message, whether Oameni.dbf stood in the data folder at that moment.
class TableWatchingOperator : public FakeOperator {
public:
    QString watched;
    std::vector<bool> existedAtMessage;
    int message(const QString& title, const QString& text, int buttons, int kind) override {
        existedAtMessage.push_back(QFileInfo::exists(watched));
        return FakeOperator::message(title, text, buttons, kind);
    }
};

}  // namespace

// A table missing beside a Cereri that holds rows: said in a message before anything is
// created, the latest automatic save offered; Nu (or no save) creates it empty with a
// change-log entry, Da restores the save and ends the program.
TEST_F(StartupTest, AMissingTableBesideRowsIsNeverCreatedSilently) {
    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    const QString oameni = w.dataFolder + "/Oameni.dbf";
    {
        Database db;
        db.exec("INSERT INTO " + Database::table(w.table("Cereri")) + " (NRCRT, LUNACRT) VALUES (1, 24287)");
        db.exec("INSERT INTO " + Database::table(w.table("Oameni")) + " (NROM, NRCRT) VALUES (1, 1)");
    }
    const QString saves = backup::AutomaticSaveFolder(Settings(w));
    ASSERT_TRUE(QDir(saves).exists());
    const QString expected = "Tabela Oameni lipseste, desi folderul de date are inregistrari (Cereri.dbf: 1).";

    struct Case {
        const char* what;
        bool withSave;
        int answer;
        Outcome outcome;
        bool restored;
    };
    const Case cases[] = {
        {"no automatic save", false, 0, Outcome::ShowMainWindow, false},
        {"save offered, Nu", true, ResultNu, Outcome::ShowMainWindow, false},
        {"save offered, Da", true, ResultDa, Outcome::EndProgram, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(saves).removeRecursively();
        QDir().mkpath(saves);
        if (c.withSave) {
            FakeOperator quiet;
            ASSERT_TRUE(backup::SaveDataTo(w, quiet, saves + "/20122026_0.VX3"));
        }
        ASSERT_TRUE(QFile::remove(oameni));
        TableWatchingOperator watcher;
        watcher.watched = oameni;
        if (c.answer) watcher.answers = {c.answer};
        w = Workplace();
        admin = admin::AdministrationValues();
        const StartupResult r = runStartup(env(), w, admin, watcher, view);
        EXPECT_EQ(r.outcome, c.outcome);
        ASSERT_FALSE(watcher.messages.empty());
        EXPECT_EQ(watcher.messages[0].title, "Date lipsa");
        EXPECT_TRUE(watcher.messages[0].text.contains(expected)) << watcher.messages[0].text.toStdString();
        EXPECT_FALSE(watcher.existedAtMessage[0]);
        ASSERT_TRUE(QFileInfo::exists(oameni));
        Database db;
        const qint64 members = db.scalar("SELECT COUNT(*) FROM " + Database::table(oameni)).toLongLong();
        EXPECT_EQ(members, c.restored ? 1 : 0);
        const qint64 logged = db.scalar("SELECT COUNT(*) FROM " + Database::table(w.table("LOG")) +
                                        " WHERE ACTIUNE LIKE ?",
                                        {"Tabela Oameni lipseste%"})
                                  .toLongLong();
        EXPECT_GE(logged, 1);
        if (!c.restored) {
            // Put the member back for the next case.
            db.exec("INSERT INTO " + Database::table(oameni) + " (NROM, NRCRT) VALUES (1, 1)");
        }
    }
}

// A damaged archive on the command line: said plainly, and the start goes on with the
// normal data (never a half-unpacked copy).
TEST_F(StartupTest, BackupModeOnADamagedArchiveWorksOnTheNormalData) {
    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    const QString archive = root.path() + "/12122023_1.VX3";
    ASSERT_TRUE(backup::SaveDataTo(w, op, archive));
    QFile f(archive);
    ASSERT_TRUE(f.resize(f.size() - 3));
    const QString normal = w.dataFolder;
    StartupEnvironment e = env({archive});
    e.openArchiveAsData = [](const QString& a, const QString& data, Operator& o) {
        return backup::OpenArchiveAsData(o, a, data);
    };
    op.messages.clear();
    ASSERT_EQ(start(e).outcome, Outcome::ShowMainWindow);
    EXPECT_NE(w.mode(), Workplace::Mode::Backup);
    EXPECT_EQ(w.dataFolder, normal);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Deschidere salvare");
    EXPECT_TRUE(op.messages[0].text.startsWith(
        "\rSalvarea 12122023_1.VX3 este defecta. Programul lucreaza cu datele obisnuite.\r("))
        << op.messages[0].text.toStdString();
    EXPECT_EQ(view.workMode, "Lucru local.");
}

namespace {

// A folder of the previous version: its unedited faulty statement model is replaced by
// the start (the change log says so), its edited disposition model is kept and the office
// is told once what to correct, and its old .xls statement model is reported once.
TEST_F(StartupTest, FaultyModelsReplacedEditedOnesAndOldXlsReportedOnce) {
    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    ASSERT_TRUE(Settings(w).write("SERVER", "MODELE", "0"));
    QFile faulty(QStringLiteral(FOCUVIA_TEST_DATA) + "/models_faulty/Stat.xlsx");
    ASSERT_TRUE(faulty.open(QIODevice::ReadOnly));
    const QByteArray old = faulty.readAll();
    ASSERT_TRUE(writeFile(w.dataFile("Stat.xlsx"), old));
    ASSERT_TRUE(writeFile(w.dataFile("Modificare.rtf"), "{\\rtf1 Primarul [TipLoc] [Loc], al primariei noastre}"));
    ASSERT_TRUE(writeFile(w.dataFile("Stat.xls"), "old"));
    op.messages.clear();

    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    EXPECT_NE(test::readFile(w.dataFile("Stat.xlsx")), old);  // the corrected model written again
    EXPECT_EQ(test::readFile(w.dataFile("Modificare.rtf")), "{\\rtf1 Primarul [TipLoc] [Loc], al primariei noastre}");
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_TRUE(op.messages[0].text.startsWith("Modelul Modificare.rtf din folderul de date a fost modificat"));
    EXPECT_TRUE(op.messages[1].text.startsWith("In folderul de date se afla modelele vechi Stat.xls."));
    Database db;
    const ResultSet log = db.query("SELECT ACTIUNE FROM " + Database::table(w.table("Log")) + " ORDER BY IDLOG");
    QStringList actions;
    for (int i = 0; i < log.rowCount(); ++i) actions << log.text(i, "ACTIUNE");
    EXPECT_TRUE(actions.contains("Model Stat.xlsx inlocuit cu forma corectata")) << actions.join("|").toStdString();
    EXPECT_TRUE(actions.contains("Modificare.rtf modificat, pastrat: Primarul [LocArt][Loc] in loc de [TipLoc] [Loc]"));
    EXPECT_TRUE(actions.filter("Modele vechi Stat.xls").size() == 1);

    op.messages.clear();
    ASSERT_EQ(start(env()).outcome, Outcome::ShowMainWindow);
    EXPECT_TRUE(op.messages.empty());
}

}  // namespace

// The first start beside an old installation takes over its per-machine values and its
// local files, says so (with the new password and the move-all-together notes), and never
// changes the old files; a later start takes nothing again.
TEST(OldInstallationTest, FirstStartTakesOverTheOldValuesAndLocalFilesReadOnly) {
    test::TestFolders tf;
    FakeOperator op;
    RecordingView view;
    // The old program's folder, with live local data made by a start of its own.
    const QString oldProg = tf.path("OldProg");
    {
        Workplace ow;
        admin::AdministrationValues oa;
        StartupEnvironment e;
        e.programFolder = oldProg;
        e.machineSettingsFolders = {tf.path("oldetc")};
        e.homeFolder = tf.path("home");
        e.dataHome = tf.path("share");
        e.startProcess = [](const QString&, const QStringList&, const QString&) { return true; };
        ASSERT_EQ(runStartup(std::move(e), ow, oa, op, view).outcome, Outcome::ShowMainWindow);
    }
    ASSERT_TRUE(writeFile(oldProg + "/Local.set", "[LOCAL]\r\nX=1\r\n"));
    ASSERT_TRUE(writeFile(oldProg + "/Motive.lst", "venit peste limita\r\n"));
    const QString oldSettings = tf.path("Windows/DOD.dII");
    QDir().mkpath(tf.path("Windows"));
    const QByteArray oldBytes = cp1250::encode(QString("[95]\r\nCALE=%1\r\nCALESALVARI=%2\r\nPAROLA=xq!7\r\nVER=3.1\r\n")
                                                   .arg(oldProg, tf.path("Salvări")));
    ASSERT_TRUE(writeFile(oldSettings, oldBytes));

    auto env = [&] {
        StartupEnvironment e;
        e.programFolder = tf.path("NewProg");
        e.machineSettingsFolders = {tf.path("ProgramData")};
        e.homeFolder = tf.path("home");
        e.dataHome = tf.path("share");
        e.oldSettingsFiles = {tf.path("nowhere/DOD.dII"), oldSettings};
        e.startProcess = [](const QString&, const QStringList&, const QString&) { return true; };
        return e;
    };
    Workplace w;
    admin::AdministrationValues a;
    ASSERT_EQ(runStartup(env(), w, a, op, view).outcome, Outcome::ShowMainWindow);
    QString said;
    for (const auto& m : op.messages) said += m.text + "\n";
    EXPECT_TRUE(said.contains("CALESALVARI")) << said.toStdString();
    EXPECT_TRUE(said.contains("parola", Qt::CaseInsensitive));
    EXPECT_TRUE(said.contains("deodata"));
    const Settings s(w);
    EXPECT_EQ(s.readLocal("CALESALVARI"), tf.path("Salvări"));
    EXPECT_EQ(s.readLocal("PAROLA"), "xq!7");
    EXPECT_EQ(s.readLocal("CALE"), tf.path("NewProg")) << "CALE names this program's folder, not the old one";
    EXPECT_EQ(test::readFile(tf.path("NewProg/Local.set")), "[LOCAL]\r\nX=1\r\n");
    EXPECT_EQ(test::readFile(tf.path("NewProg/Motive.lst")), "venit peste limita\r\n");
    EXPECT_EQ(test::readFile(tf.path("NewProg/Data/Cereri.dbf")), test::readFile(oldProg + "/Data/Cereri.dbf"));
    EXPECT_EQ(test::readFile(oldSettings), oldBytes) << "the old settings file is never changed";

    // A second start: the new settings exist, nothing is taken or said again.
    op.messages.clear();
    ASSERT_TRUE(writeFile(oldProg + "/Motive.lst", "alt motiv\r\n"));
    ASSERT_EQ(runStartup(env(), w, a, op, view).outcome, Outcome::ShowMainWindow);
    for (const auto& m : op.messages) EXPECT_FALSE(m.text.contains("instalarii vechi")) << m.text.toStdString();
    EXPECT_EQ(test::readFile(tf.path("NewProg/Motive.lst")), "venit peste limita\r\n");
}

// The old program's writes under Program Files may live in the UAC VirtualStore: those
// copies are searched first.
TEST(OldInstallationTest, VirtualStoreCopiesComeBeforeTheProgramFolder) {
    test::TestFolders tf;
    ASSERT_TRUE(writeFile(tf.path("DOD.dII"), "[95]\r\nCALE=C:\\Program Files\\Minvia\r\n"));
    const auto old = findOldInstallation({tf.path("missing.dII"), tf.path("DOD.dII")}, "C:/Users/ana/AppData/Local/VirtualStore");
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->settingsFile, tf.path("DOD.dII"));
    EXPECT_EQ(old->programFolders, (QStringList{"C:/Users/ana/AppData/Local/VirtualStore/Program Files/Minvia",
                                                "C:/Users/ana/AppData/Local/VirtualStore/Program Files (x86)/Minvia",
                                                "C:/Program Files/Minvia"}));
    EXPECT_FALSE(findOldInstallation({tf.path("missing.dII")}, {}).has_value());
}
