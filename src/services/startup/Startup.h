// The start-up of the program, from the folders to the moment the main window is shown,
// as a function of the Workplace it builds. The windows are not needed: what the start
// window and the main window show goes through StartupView, every message through the
// Operator, every process start through StartupEnvironment::startProcess, so the whole
// sequence runs on temporary folders in tests.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/Operator.h"
#include "core/Workplace.h"
#include "safety/admin/Administration.h"
#include "storage/sql/Database.h"

namespace focuvia::startup {

// Where the start-up looks for things; made from the real environment by defaults().
struct StartupEnvironment {
    QString programFolder;               // resolved by resolveProgramFolder
    QStringList machineSettingsFolders;  // candidates for DOD.dII, tried in order
    QStringList arguments;               // command-line words after the program's name
    QString programFile;                 // the running program
    QString updaterSource;               // the updater program carried beside us; empty: none
    QString homeFolder;                  // for the default automatic-save folder
    QString dataHome;                    // where the archive type is registered
    QString operatorText;                // "computer name - user name"
    // The Temp folder's name in the program folder: "Temp", or one of this copy's own
    // when the single-instance guard could not be set up (another copy may be running).
    QString tempFolderName = QStringLiteral("Temp");
    // Why the single-instance guard could not be set up; empty when it was.
    QString instanceProblem;
    // An old installation's per-machine settings files, taken over at the first start
    // (see OldInstallation.h), and the UAC VirtualStore folder its writes may be in.
    QStringList oldSettingsFiles;
    QString virtualStore;
    QDateTime now = QDateTime::currentDateTime();
    // Starts a program without waiting; false when it could not be started.
    std::function<bool(const QString& program, const QStringList& args, const QString& workingFolder)>
        startProcess;
    // Where set (the Windows program): starts the pending update holding it so that nobody
    // can replace it, after verify() accepted its bytes, elevated; used instead of
    // startProcess for the update.
    std::function<bool(const QString& program, const QStringList& args, const QString& workingFolder,
                       const std::function<bool(const QByteArray&)>& verify)>
        startVerifiedProcess;
    // Unpacks a backup archive into a data folder (the backup subsystem's
    // OpenArchiveAsData, which reports its own failures); empty: archives are refused.
    std::function<bool(const QString& archive, const QString& dataFolder, Operator& op)> openArchiveAsData;

    static StartupEnvironment defaults(const QStringList& arguments);
};

// What the start window and the main window show while the sequence runs.
class StartupView {
public:
    virtual ~StartupView() = default;
    virtual void setStatus(const QString& text) { (void)text; }
    virtual void setProgressMaximum(int maximum) { (void)maximum; }
    virtual void setProgressValue(int value) { (void)value; }
    virtual void setWorkMode(const QString& text) { (void)text; }
    virtual void setServerLabel(const QString& text) { (void)text; }
    virtual void setCaption(const QString& text) { (void)text; }
};

enum class Outcome {
    ShowMainWindow,  // everything ready
    EndProgram,      // a pending update was started: end at once
    Failed,          // error in the data steps: its text stays on the start window
};

struct StartupResult {
    Outcome outcome = Outcome::Failed;
    QString error;  // Failed: the text shown on the start window
    bool updaterStarted = false;
    QStringList created;  // table files created this start
    QStringList packed;   // tables packed this start (base names)
    QStringList shrunk;   // of those, the ones that had deleted rows to remove
    QStringList written;  // embedded files written this start
};

// FOCUVIA_HOME, else the program's own folder when writable, else $XDG_DATA_HOME/focuvia.
QString resolveProgramFolder(const QString& executableFolder);
// "computer name - user name": the computer name cut to 15 characters (the width of a
// NetBIOS name), the user's log-on name, "Necunoscut" when there is none.
QString operatorText(const QString& computerName, const QString& userName);
// The same for this computer and the user running the program (the system's user
// database, then USER / USERNAME).
QString buildOperatorText();
// The work-mode text of the status bar.
QString workModeText(const Workplace& w);
// "ver. 1.0046" and "Focuvia  ver.1.0046".
QString versionLabel(double version);
QString mainCaption(double version);

// A pending update "<program folder>/UpFocuvia" is run only when its detached signature
// "UpFocuvia.sig" verifies against the maker's public key (per-machine setting
// "UPDATEKEY", hex).
bool pendingUpdateVerifies(const QString& file, const QString& signatureFile, const QString& publicKeyHex);
// The same check on bytes already read.
bool updateBytesVerify(const QByteArray& bytes, const QString& signatureFile, const QString& publicKeyHex);

// Steps 1 to 24. Fills w and admin; the caller shows the main window when the outcome is
// ShowMainWindow and calls finish() when it has closed.
StartupResult runStartup(StartupEnvironment env, Workplace& w, admin::AdministrationValues& admin,
                         Operator& op, StartupView& view);

// The data steps: missing tables, change-log trimming, upgrades, the weekly packing,
// counters, missing embedded files. Shared with "focuvia-tool init". Throws StorageError.
void runDataSteps(Workplace& w, Operator& op, StartupView& view, const QDateTime& now, StartupResult& result);

// The change-log entries of the main window's opening and closing.
void logStart(const Workplace& w, Database& db);
void logEnd(const Workplace& w, Database& db);

// Step 26: the Temp folder goes.
void finish(const Workplace& w);

}  // namespace focuvia::startup
