// The start-up sequence.
#include "services/startup/Startup.h"

#include "core/PrivateFiles.h"

#include "services/startup/OldInstallation.h"

#include "core/Platform.h"

#include <sodium.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>

#include "applications/aid/Aid.h"
#include "core/Embedded.h"
#include "core/Platform.h"
#include "core/Settings.h"
#include "safety/backup/Backup.h"
#include "safety/backup/Restore.h"
#include "storage/ChangeLog.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"

namespace focuvia::startup {

namespace {

// Tries a real file, because permission flags alone do not tell whether a write will succeed. The
// folder is created when it is missing, even if the test then fails.
bool isWritableFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) return false;
    QFile probe(folder + "/.focuvia-write-test");
    if (!probe.open(QIODevice::WriteOnly)) return false;
    probe.close();
    probe.remove();
    return true;
}

// Writes and erases a test section in DOD.dII itself, so a settings file that cannot be changed
// rules its folder out. The test can leave a new DOD.dII behind, which matters to the first-start
// check in runStartup.
bool settingsWritable(const QString& folder) {
    if (!QDir().mkpath(folder)) return false;
    const QString file = folder + "/DOD.dII";
    if (!ini::write(file, "TESTUS", "Test", "0")) return false;
    return ini::eraseSection(file, "TESTUS");
}

QString fileNamed(const QString& folder, const QString& name) {
    // File names are compared without regard to case.
    const QStringList found = QDir(folder).entryList({name}, QDir::Files);
    // An unreachable folder gives an empty list too, so the caller sees it as a missing file.
    return found.isEmpty() ? QString() : QDir(folder).filePath(found.first());
}

}  // namespace

// Collects what the sequence needs from the system, including the actions it starts, so that
// runStartup works from env alone for these. A hook left empty changes its path: without
// startVerifiedProcess, step 8 checks the signature and starts the update in two separate steps.
StartupEnvironment StartupEnvironment::defaults(const QStringList& arguments) {
    StartupEnvironment env;
    const QString exeFolder = QCoreApplication::applicationDirPath();
    env.programFolder = resolveProgramFolder(exeFolder);
    env.machineSettingsFolders = machineSettingsCandidates();
    env.arguments = arguments;
    env.programFile = QCoreApplication::applicationFilePath();
    const QString updater = exeFolder + "/" + platform::executableName("focuvia-updater");
    // Left empty when there is no updater beside the program, and step 24 then has none to copy or
    // start.
    if (QFileInfo::exists(updater)) env.updaterSource = updater;
    env.homeFolder = QDir::homePath();
    env.dataHome = defaultDataHome();
    env.operatorText = buildOperatorText();
    env.oldSettingsFiles = oldSettingsCandidates();
#ifdef _WIN32
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty()) env.virtualStore = QDir::fromNativeSeparators(local) + "/VirtualStore";
#endif
    env.openArchiveAsData = [](const QString& archive, const QString& data, Operator& op) {
        return backup::OpenArchiveAsData(op, archive, data);
    };
    env.startProcess = [](const QString& program, const QStringList& args, const QString& folder) {
        return QProcess::startDetached(program, args, folder);
    };
#ifdef _WIN32
    env.startVerifiedProcess = &platform::startVerified;
#endif
    return env;
}

// Order of choice: FOCUVIA_HOME, the machine's folder for a per-machine installation, the
// executable's own folder if it takes a write, and the machine's folder as the last resort.
QString resolveProgramFolder(const QString& executableFolder) {
    const QString home = qEnvironmentVariable("FOCUVIA_HOME");
    if (!home.isEmpty()) {
        QDir().mkpath(home);
        // Made absolute because opening an archive later changes the current folder, which would
        // shift a relative path.
        return QDir::cleanPath(QFileInfo(home).absoluteFilePath());
    }
    // A per-machine installation keeps its files in the machine's folder whoever starts it:
    // an administrator (the installer's last page starts the program elevated) could write
    // beside the program and would otherwise work on another local data folder than the users.
    if (platform::isPerMachineInstall(executableFolder)) return platform::machineDataFolder();
    if (isWritableFolder(executableFolder)) return QDir::cleanPath(executableFolder);
    return platform::machineDataFolder();
}

QString operatorText(const QString& computerName, const QString& userName) {
    const QString user = userName.trimmed();
    // The computer name is cut to 15 characters: "CONTABILITATE-PARTER" with a blank user gives
    // "CONTABILITATE-P - Necunoscut".
    return computerName.left(15) + " - " + (user.isEmpty() ? QStringLiteral("Necunoscut") : user);
}

QString buildOperatorText() {
    // The system's user database first: a session started without USER still has a name.
    QString user = platform::logonName();
    if (user.isEmpty()) user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    return operatorText(QHostInfo::localHostName(), user);
}

// Gives the final mode only after the archive and network steps, since both change what w.mode()
// is judged from.
QString workModeText(const Workplace& w) {
    switch (w.mode()) {
        case Workplace::Mode::Backup:
            return "Lucru in salvarea: " + QFileInfo(w.openedArchive).fileName().toUpper() + ".";
        case Workplace::Mode::Network:
            return "Lucru in retea: " + w.dataFolder;
        case Workplace::Mode::Local:
            break;
    }
    return "Lucru local.";
}

QString versionLabel(double version) {
    // Pads or trims to at least six characters: 4.25 becomes "4.250000", loses zeros down to
    // "4.2500" and gives "ver. 4.2500". Digits that are not trailing zeros stay, so 12.345678 is
    // shown whole.
    QString text = QString::number(version, 'f', 6);
    while (text.endsWith('0') && text.size() > 6) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
    if (!text.contains('.')) text += '.';
    while (text.size() < 6) text += '0';
    return "ver. " + text;
}

QString mainCaption(double version) { return "Focuvia  ver." + QString::number(version, 'f', 4); }

// Reads the whole file into memory for the check; an unreadable file counts as not verified.
bool pendingUpdateVerifies(const QString& file, const QString& signatureFile, const QString& publicKeyHex) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return updateBytesVerify(f.readAll(), signatureFile, publicKeyHex);
}

// Checks a detached libsodium signature over the bytes. The key is hexadecimal text, the signature
// file holds raw bytes, and any missing or malformed piece gives false.
bool updateBytesVerify(const QByteArray& bytes, const QString& signatureFile, const QString& publicKeyHex) {
    // sodium_init() returns 1 when the library is already initialised, so only a negative value is
    // a failure.
    if (sodium_init() < 0) return false;
    const QByteArray key = QByteArray::fromHex(publicKeyHex.trimmed().toLatin1());
    // The verify call takes bare pointers for key and signature and reads fixed lengths from them,
    // so both sizes must be exact. A key setting that was never filled in decodes to no bytes and
    // stops here.
    if (key.size() != crypto_sign_PUBLICKEYBYTES) return false;
    QFile s(signatureFile);
    if (!s.open(QIODevice::ReadOnly)) return false;
    const QByteArray sig = s.readAll();
    if (sig.size() != crypto_sign_BYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                       reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       quint64(bytes.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

// Prepares the data folder and turns the report into messages, log entries and lists in result.
// Storage errors from the preparation are not caught here; runStartup turns them into
// result.error.
void runDataSteps(Workplace& w, Operator& op, StartupView& view, const QDateTime& now,
                  StartupResult& result) {
    Database db;
    // 13.
    view.setStatus("Verific baza de date ...");
    view.setProgressValue(0);
    // 14-21: tables, change-log trimming, upgrades, the weekly packing (a table another
    // workstation holds open is skipped and the start goes on), counters, embedded files.
    PrepareHooks hooks;
    hooks.today = now.date();
    // The hooks hold w, result and view by reference, so they are valid only while this function
    // runs.
    hooks.extractMissingFiles = [&w, &result] { result.written << extractModels(w); };
    hooks.progress = [&view](int position, int maximum) {
        view.setProgressMaximum(maximum);
        view.setProgressValue(position);
    };
    const PrepareReport report = prepareDataFolder(w, db, hooks);
    // A damaged table was left untouched: the operator hears of it before working.
    for (const QString& damage : report.damaged)
        op.message("Verificare baza de date",
                   damage + "\rTabela nu a fost modificata. Refaceti-o dintr-o salvare sau verificati-o.", BtnOK,
                   KindError);
    // Faulty models the office edited, old .xls models: told once, and kept in the log
    // (a change log that cannot take the entry does not stop the start).
    auto log = [&](const QString& text) {
        try {
            AddLog(db, w, text);
        } catch (const std::exception&) {
        }
    };
    for (const ModelNotice& n : report.upgrade.models.notices) {
        log(n.log);
        showInfo(op, "Modele", n.message);
    }
    for (const QString& m : report.upgrade.models.replaced) log("Model " + m + " inlocuit cu forma corectata");
    result.created = report.created;
    for (const QString& packed : report.pack.packed) {
        // Only the table name is kept: a path ending in Cereri.dbf gives "Cereri".
        result.packed << QFileInfo(packed).completeBaseName();
        // A packed table counts as shrunk unless the report also lists it as compact.
        if (!report.pack.compact.contains(packed)) result.shrunk << QFileInfo(packed).completeBaseName();
    }
}

void logStart(const Workplace& w, Database& db) { AddLog(db, w, "Pornire program"); }
void logEnd(const Workplace& w, Database& db) { AddLog(db, w, "Inchidere Program."); }

// Runs the steps in order and fills w as it goes, so w is changed even when the start stops early.
// The order matters: folders before settings, settings before the update, the archive and network
// steps before anything opens tables. A failure to create or prepare data sets error; an update
// handed over or a restore done gives EndProgram; otherwise the main window is shown.
StartupResult runStartup(StartupEnvironment env, Workplace& w, admin::AdministrationValues& admin,
                         Operator& op, StartupView& view) {
    StartupResult result;
    // 1. Numbers and dates are written with the C conventions whatever the desktop's
    // regional settings say (dates are always formatted "dd.MM.yyyy" explicitly).
    QLocale::setDefault(QLocale::c());
    // 2.
    w.operatorText = env.operatorText;
    w.homeFolder = env.homeFolder;
    w.unlocked = false;
    view.setProgressMaximum(100);
    // 3. Folders.
    w.programFolder = QDir::cleanPath(env.programFolder);
    // Equal folders mean local work. The network step later changes dataFolder alone, and the
    // difference is what the closing code goes by.
    w.dataFolder = w.localDataFolder = w.programFolder + "/Data";
    // This copy's Temp folder, held for the whole run; the ones of copies that are gone go.
    w.tempClaim = std::make_shared<TempClaim>();
    // The claim lives in w through a shared pointer, so the folder stays taken until finish()
    // releases it.
    w.tempFolder = w.tempClaim->claim(w.programFolder,
                                      env.tempFolderName.isEmpty() ? QStringLiteral("Temp") : env.tempFolderName);
    // Without a claim the plain folder name is used and leftovers are not cleaned up.
    if (w.tempFolder.isEmpty()) {
        w.tempFolder = w.programFolder + "/" + (env.tempFolderName.isEmpty() ? QStringLiteral("Temp") : env.tempFolderName);
        MakePrivateFolder(w.tempFolder);
    } else {
        w.tempClaim->removeLeftovers();
    }
    w.openedArchive.clear();
    // 4. The storage layer keeps no scratch files of its own.
    // 5.
    if (!QDir().mkpath(w.dataFolder)) {
        result.error = "Nu pot crea folderul de date " + w.dataFolder + " !";
        return result;
    }
    // 6. The per-machine settings file: the first candidate folder that takes a write.
    bool firstStart = !QFileInfo::exists(w.programFolder + "/DOD.dII");
    // A DOD.dII in any candidate folder rules out a first start, not just one in the folder chosen
    // below. This has to come before settingsWritable, whose test write can create that very file.
    for (const QString& folder : env.machineSettingsFolders)
        if (QFileInfo::exists(folder + "/DOD.dII")) firstStart = false;
    w.machineSettingsFolder.clear();
    for (const QString& folder : env.machineSettingsFolders)
        if (settingsWritable(folder)) {
            w.machineSettingsFolder = folder;
            break;
        }
    // With no writable candidate, the settings stay beside the program's other files.
    if (w.machineSettingsFolder.isEmpty()) w.machineSettingsFolder = w.programFolder;
    // At the first start beside an old installation: its settings and local files.
    if (firstStart && !env.oldSettingsFiles.isEmpty()) {
        if (const auto old = findOldInstallation(env.oldSettingsFiles, env.virtualStore)) {
            const TakeOver t = takeOverOldInstallation(*old, w.machineSettingsPath(), w.programFolder);
            op.message("Instalarea veche", t.message, BtnOK, KindInfo);
        }
    }
    Settings settings(w);
    // 7.
    settings.writeLocal("CALE", w.programFolder);
    settings.writeLocal("VER", QString::fromLatin1(kVersionText));
    settings.writeNumber(QString::fromLatin1(kProductNumber), "VER", kProgramVersion);
    // 8. Pending update, with the settings of the local data folder.
    const QString pending = w.programFolder + "/UpFocuvia";
    // Lansat carries the update across starts. While it is not DA, a verified UpFocuvia is marked
    // DA, started, and this program ends. A later start that finds DA and the file still there
    // deletes it with its signature. Once the file is gone, DA goes back to NU, ready for the next
    // update.
    if (QFileInfo::exists(pending)) {
        QFile probe(pending);
        // A pending file that cannot be opened is left for another start, and Lansat keeps its
        // value.
        if (probe.open(QIODevice::ReadOnly)) {
            probe.close();
            if (settings.read("CONST", "Lansat") != "DA" && env.startVerifiedProcess) {
                const QString key = settings.readLocal("UPDATEKEY");
                // startVerifiedProcess is given this check to apply to the update's bytes. Lansat
                // is written only once the signature has matched, so a refused update leaves it
                // unchanged.
                const auto verify = [&](const QByteArray& bytes) {
                    if (!updateBytesVerify(bytes, pending + ".sig", key)) return false;
                    settings.write("CONST", "Lansat", "DA");
                    return true;
                };
                if (env.startVerifiedProcess(pending, {env.programFile}, w.programFolder, verify)) {
                    // Ends before any table is opened, so this copy holds no data files while the
                    // update works.
                    result.outcome = Outcome::EndProgram;
                    return result;
                }
                // Not verified (or not started): never run, left alone.
            } else if (settings.read("CONST", "Lansat") != "DA") {
                if (pendingUpdateVerifies(pending, pending + ".sig", settings.readLocal("UPDATEKEY"))) {
                    settings.write("CONST", "Lansat", "DA");
                    // The execute permission is added only after the signature matched; without it
                    // the file could not be started on systems that use such permissions.
                    QFile::setPermissions(pending,
                                          QFile::permissions(pending) | QFile::ExeOwner | QFile::ExeUser);
                    if (env.startProcess && env.startProcess(pending, {env.programFile}, w.programFolder)) {
                        result.outcome = Outcome::EndProgram;
                        return result;
                    }
                }
                // An update whose signature does not verify is left alone and never run.
            } else {
                QFile::remove(pending);
                QFile::remove(pending + ".sig");
            }
        }
    } else if (settings.read("CONST", "Lansat") == "DA") {
        settings.write("CONST", "Lansat", "NU");
    }
    // 9. Command line.
    if (!env.arguments.isEmpty() && QFileInfo(env.arguments.first()).isFile()) {
        // Absolute, because the current folder moves to the working copy once the archive is open.
        w.openedArchive = QFileInfo(env.arguments.first()).absoluteFilePath();
    } else {
        registerArchiveType(env.programFile, w.programFolder + "/ico1.svg", env.dataHome);
    }
    // 10. Backup mode.
    if (!w.openedArchive.isEmpty()) {
        // Any other existing file given as an argument is dropped here without a message, and the
        // start goes on with the usual data.
        if (QFileInfo(w.openedArchive).suffix().compare("VX3", Qt::CaseInsensitive) != 0) {
            w.openedArchive.clear();
        } else if (!env.openArchiveAsData) {
            op.message(
                "Deschidere salvare",
                "\rSalvarea " + w.openedArchive +
                    "\rnu poate fi deschisa inca in aceasta versiune.\rPornesc cu baza de date obisnuita.",
                BtnOK, KindError);
            w.openedArchive.clear();
        } else {
            QString folder;
            for (int n = 0; n < 100 && folder.isEmpty(); ++n) {
                const QString candidate = w.tempFolder + "/SAV" + QString::number(n);
                // SAV0 is taken when it is absent or can be emptied, otherwise SAV1 and so on up
                // to SAV99. If none is free, folder stays empty and the archive is given up below.
                if (!QFileInfo::exists(candidate) || QDir(candidate).removeRecursively()) {
                    QDir().mkpath(candidate);
                    folder = candidate;
                }
            }
            const QString data = folder + "/Data";
            op.setProgressText("Deschid baza de date...");
            // The empty-folder test must come first: data would then be "/Data" at the root, and
            // mkpath must not create it.
            if (folder.isEmpty() || !QDir().mkpath(data) ||
                !env.openArchiveAsData(w.openedArchive, data, op)) {
                w.openedArchive.clear();
            } else {
                // From here on programFolder lies inside Temp, so what is written under it goes
                // when finish() deletes that folder. The machine settings folder was chosen
                // earlier and keeps its place.
                w.programFolder = folder;
                w.dataFolder = w.localDataFolder = data;
                QDir::setCurrent(folder);
            }
        }
    }
    // 11. Network mode.
    if (w.openedArchive.isEmpty()) {
        const QString server = settings.readLocal("SERVER");
        if (!server.isEmpty()) {
            bool complete = true;
            // All three tables must be there, in any letter case. With one missing the operator is
            // told and the work stays local.
            for (const char* name : {"Cereri.dbf", "Oameni.dbf", "Log.dbf"})
                if (fileNamed(server, QString::fromLatin1(name)).isEmpty()) complete = false;
            if (complete) {
                w.dataFolder = QDir::cleanPath(server);
            } else {
                op.message("Conectare server",
                           "Baza de date " + server + "\r" + "NU este accesibila sau este incompleta!" +
                               "\r" + "Verificati conexiunea si baza si reporniti programul!",
                           BtnOK, KindError);
            }
        }
    }
    // A restore that a crash interrupted is completed (or cleared) before anything reads
    // the data folder; one still running on another workstation is left alone.
    if (w.openedArchive.isEmpty()) {
        // Placed here because dataFolder is final only after the network step; earlier, the local
        // folder would be checked instead of the server's.
        const backup::RecoveryResult r = backup::recoverInterruptedRestore(w.dataFolder);
        if (!r.text.isEmpty())
            op.message("Restaurare date", "\r" + r.text, BtnOK,
                       r.state == backup::RecoveryResult::State::Completed ||
                               r.state == backup::RecoveryResult::State::Removed
                           ? KindInfo
                           : KindError);
    }
    // 12.
    admin::loadAdministrationSettings(Settings(w), admin, env.homeFolder);
    aid::reloadBrackets(Settings(w));  // the table the computation uses
    // A table missing from a folder whose other tables hold rows is not created empty
    // before the operator knows: the latest automatic save is offered instead.
    const QStringList missing = MissingTablesBesideData(w);
    if (!missing.isEmpty()) {
        const QString latest = backup::LatestAutomaticBackup(backup::AutomaticSaveFolder(Settings(w)));
        const QString text = "\r" + missing.join("\r") + "\r";
        if (latest.isEmpty()) {
            op.message("Date lipsa", text + "Nu exista o salvare automata. Tabela va fi creata goala.", BtnOK,
                       KindWarning);
        } else if (op.message("Date lipsa",
                              text + "Restaurez ultima salvare automata (" + QDir::toNativeSeparators(latest) +
                                  ")?\rNu: tabela va fi creata goala.",
                              BtnDa | BtnNu, KindWarning) == ResultDa &&
                   backup::RestoreFromArchive(w, op, latest)) {
            try {
                Database db;
                for (const QString& m : missing) AddLog(db, w, m + " Restaurata salvarea " + QFileInfo(latest).fileName());
            } catch (const StorageError&) {
            }
            // After a restore the program ends, so the next start goes through every step again
            // with the restored tables.
            result.outcome = Outcome::EndProgram;
            return result;
        }
    }
    // 13-21.
    try {
        runDataSteps(w, op, view, env.now, result);
        if (!missing.isEmpty()) {
            Database db;
            // Logged once runDataSteps has returned, so a preparation that failed does not leave
            // an entry about a created table.
            for (const QString& m : missing) AddLog(db, w, m + " Creata goala.");
        }
    } catch (const StorageError& e) {
        result.error = e.message();
        return result;
    }
    // 18, 20.
    view.setWorkMode(workModeText(w));
    if (w.mode() == Workplace::Mode::Network) view.setServerLabel(w.dataFolder);
    // 22.
    view.setCaption(mainCaption(kProgramVersion));
    // 24. The updater: replaced whenever the old copy can be deleted, never waited for.
    const QString upgrade = w.programFolder + "/UpGrade";
    // On Windows an updater that is still running cannot be deleted. The file then remains, and
    // the next test skips both the copy and the start.
    if (QFileInfo::exists(upgrade)) QFile::remove(upgrade);
    // The second existence test is needed because QFile::copy does not overwrite.
    if (!QFileInfo::exists(upgrade) && !env.updaterSource.isEmpty() &&
        QFile::copy(env.updaterSource, upgrade)) {
        QFile::setPermissions(upgrade, QFile::permissions(upgrade) | QFile::ExeOwner | QFile::ExeUser);
        // A failed start only leaves updaterStarted false; the main window is shown all the same.
        if (env.startProcess)
            result.updaterStarted =
                env.startProcess(upgrade, admin::updaterArguments(admin), w.programFolder);
    }
    result.outcome = Outcome::ShowMainWindow;
    return result;
}

void finish(const Workplace& w) {
    // An empty path must not get through: QDir would take it as the current folder and delete
    // that. The files go before the claim is released, so another copy cannot take the folder
    // while it is being emptied.
    if (!w.tempFolder.isEmpty()) QDir(w.tempFolder).removeRecursively();
    if (w.tempClaim) w.tempClaim->release();
}

}  // namespace focuvia::startup
