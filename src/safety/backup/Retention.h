// Which automatic backups are kept. The save at closing writes a dated archive into this
// computer's automatic-save folder and records its name in "automate.lst" beside it; only
// archives on that list are automatic (names alone cannot tell them from copies saved on
// demand into the same folder). When the office turns retention on, the save at closing
// then keeps the last N automatic backups and the last one of each of the last M months,
// and deletes the other automatic ones. Nothing that is not on the list is ever deleted.
#pragma once

#include "core/Settings.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace focuvia::backup {

inline constexpr const char* kAutomaticList = "automate.lst";

struct RetentionRule {
    bool on = false;      // off until the office turns it on
    int keepLast = 60;    // the last N automatic backups
    int keepMonths = 24;  // and the last one of each of the last M months
};

// Section PASTRARE of the shared settings file: ACTIVA (DA/NU), ULTIMELE, LUNI. Values that
// are not whole numbers from 1 to 9999 read as the defaults.
RetentionRule readRetention(const Settings& s);
bool writeRetention(const Settings& s, const RetentionRule& rule);

// Records an archive written by the save at closing. false when the list cannot be written.
bool noteAutomaticArchive(const QString& folder, const QString& archivePath);
// The names on the list, each once, in the order they were recorded.
QStringList automaticArchives(const QString& folder);

// The recorded names the rule lets go, given today's date. A name's day comes from the
// dated form "ddMMyyyy_n.VX3"; a recorded name without one is kept.
QStringList archivesToRemove(const QStringList& recorded, const RetentionRule& rule, const QDate& today);

// Deletes what the rule lets go (only files on the list) and takes them off the list.
// Returns the names deleted.
QStringList applyRetention(const QString& folder, const RetentionRule& rule, const QDate& today);

}  // namespace focuvia::backup
