// The program-wide folders and work mode of one run. Made once by the start-up and passed
// down to every window and operation; nothing else changes it during a run (the work mode
// never switches while the program runs).
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace focuvia {

class TempClaim;

inline constexpr double kProgramVersion = 1.0046;   // shown as "ver. 1.0046"
inline constexpr const char* kVersionText = "1.0046";
inline constexpr const char* kProductNumber = "95";  // section of the per-machine settings

struct Workplace {
    QString programFolder;          // executable folder (or FOCUVIA_HOME); backup mode: the working copy
    QString dataFolder;             // tables, Focuvia.set, models
    QString localDataFolder;        // programFolder + "/Data"; differs from dataFolder in network mode
    QString tempFolder;             // programFolder + "/Temp", deleted at exit
    QString machineSettingsFolder;  // where DOD.dII lives (see machineSettingsCandidates)
    QString homeFolder;             // the user's home: the default automatic-save folder goes in it
    QString openedArchive;          // full path of the .VX3 worked in (backup mode), else empty
    QString operatorText;           // "computer name - user name", written into every log entry
    bool unlocked = false;          // administration unlocked by the password
    // The claim of tempFolder by this run (the start-up's; tools and tests go without).
    std::shared_ptr<TempClaim> tempClaim;

    enum class Mode { Local, Network, Backup };
    Mode mode() const {
        if (!openedArchive.isEmpty()) return Mode::Backup;
        if (dataFolder != localDataFolder) return Mode::Network;
        return Mode::Local;
    }

    QString sharedSettingsPath() const { return dataFolder + "/Focuvia.set"; }
    QString machineSettingsPath() const { return machineSettingsFolder + "/DOD.dII"; }
    QString programSettingsPath() const { return programFolder + "/Local.set"; }
    // A table file of the data folder, by its base name: table("Cereri") -> ".../Cereri.dbf".
    QString table(const QString& baseName) const { return dataFolder + "/" + baseName + ".dbf"; }
    // A file of the data folder (models, Luni.lst).
    QString dataFile(const QString& name) const { return dataFolder + "/" + name; }
};

// The folders tried in order for the per-machine settings (DOD.dII): FOCUVIA_MACHINE_DIR
// alone when it is set (a test, or a computer that keeps them elsewhere), else
// /etc/focuvia and then $XDG_CONFIG_HOME/focuvia.
QStringList machineSettingsCandidates();

// A Workplace for a plain data folder, as the command-line tool and the tests use it:
// program folder = the data folder's parent, Temp beside it (or the Temp folder this
// process claimed there, see holdTempClaim), per-machine settings in the program folder,
// home the user's. Creates nothing.
Workplace workplaceForDataFolder(const QString& dataFolder);

// The Temp folder claim a program without windows (focuvia-tool) holds for its run:
// every workplaceForDataFolder of that program folder gives the claimed folder (which may
// be "Temp-<process id>"), and a copy of the program starting meanwhile leaves it alone.
// A null claim gives up the one held (its folder removed).
void holdTempClaim(std::shared_ptr<TempClaim> claim);

}  // namespace focuvia
