// Workplace values for tools and tests that work on a bare data folder.
#include "core/Workplace.h"

#include "core/Platform.h"
#include "core/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace focuvia {

// Derives every folder of a Workplace from one data folder path, without creating anything on
// disk. The Temp claim sits in a single process-wide slot: holdTempClaim has to fill it before
// workplaceForDataFolder runs, because a Workplace built earlier keeps the tempFolder it was
// given.
QStringList machineSettingsCandidates() {
    const QString forced = qEnvironmentVariable("FOCUVIA_MACHINE_DIR");
    if (!forced.isEmpty()) return {QDir::cleanPath(QFileInfo(forced).absoluteFilePath())};
    return platform::machineSettingsFolders();
}

namespace {
std::shared_ptr<TempClaim>& heldClaim() {
    static std::shared_ptr<TempClaim> claim;
    return claim;
}
}  // namespace

void holdTempClaim(std::shared_ptr<TempClaim> claim) { heldClaim() = std::move(claim); }

Workplace workplaceForDataFolder(const QString& dataFolder) {
    Workplace w;
    const QString data = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    w.dataFolder = data;
    w.localDataFolder = data;
    w.programFolder = QFileInfo(data).absolutePath();
    w.tempFolder = w.programFolder + "/Temp";
    // The claim counts only for the program folder it was made for: with data in /a/Data that is
    // /a, and otherwise tempFolder stays /a/Temp and tempClaim null.
    if (const auto& held = heldClaim(); held && !held->folder().isEmpty() && held->programFolder() == w.programFolder) {
        w.tempFolder = held->folder();
        w.tempClaim = held;
    }
    w.machineSettingsFolder = w.programFolder;
    w.homeFolder = QDir::homePath();
    QString user = platform::logonName();
    if (user.isEmpty()) user = qEnvironmentVariable("USER", QStringLiteral("Necunoscut"));
    w.operatorText = QStringLiteral("focuvia-tool - ") + user;
    return w;
}

}  // namespace focuvia
