// The first start beside an office's old installation: its per-machine settings (the data
// folder, the network folder, the automatic-save folder and the other values) and its
// local files are taken over, read only, and the operator is told what was taken.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace focuvia::startup {

struct OldInstallation {
    QString settingsFile;   // the old per-machine settings file that was found
    QStringList programFolders;  // the old program folder and its UAC copies, live copy first
};

// Where the old program keeps its per-machine settings on this system, first found
// first: on Windows %WINDIR%\DOD.dII and its UAC copy under VirtualStore; elsewhere none.
QStringList oldSettingsCandidates();

// The old installation, when one of the candidates exists. Its program folder is the
// CALE value; UAC may have moved what it wrote there into VirtualStore (virtualStore is
// %LOCALAPPDATA%\VirtualStore, empty on other systems).
std::optional<OldInstallation> findOldInstallation(const QStringList& settingsCandidates,
                                                   const QString& virtualStore);

struct TakeOver {
    QStringList taken;   // one line per value or file taken over
    QString message;     // what the operator is told
};

// Copies the old values into newSettingsFile (section by section; the old CALE names the
// old program folder and is not copied) and, into programFolder, Local.set, Motive.lst and
// the old local Data folder when this one has no tables yet. Never changes an old file.
TakeOver takeOverOldInstallation(const OldInstallation& old, const QString& newSettingsFile,
                                 const QString& programFolder);

}  // namespace focuvia::startup
