// Sealed months ("Inchide luna"): once a month's payments are sent, its applications and
// members are sealed by a SHA-256 digest kept in the shared settings file and in the
// change log. Any later change through the program asks for the administrator password and
// leaves one change-log line per changed field; a change made behind the program's back
// (another program, a hand-run SQL statement) no longer matches the digest and is reported
// by the check of the month.
//
// The digest's canonical form (also in the README):
//   - the text starts with the line "FOCUVIA-SIGILIU-1" and the month "MM.yyyy" on a line;
//   - then every application of the month (Cereri rows with LUNACRT equal to the month's
//     key), in ascending NRCRT, as one line "C" followed by its fields;
//   - then every member of those applications (Oameni rows whose NRCRT is one of them),
//     ordered by NRCRT and then NROM, as one line "M" followed by its fields;
//   - the fields of a row are the columns whose value is not blank, in ascending order of
//     the column name, each as TAB + NAME + "=" + value; a blank text, number or date is
//     left out, so a column added to the table's layout later, still blank, changes nothing;
//   - values: texts as stored (right-trimmed, UTF-8), numbers with the column's decimals
//     ("2000.00" for N(10,2), "12" for N(10,0)), dates as yyyy-MM-dd, logicals 1 / 0;
//   - every line ends with LF. The digest is the SHA-256 of these bytes, in lower-case hex.
//
// Storage: section SIGILII of Focuvia.set, one key per month ("11.2023"), value
//   digest;yyyy-MM-dd HH:mm:ss;applications;members;Cereri mark;Oameni mark;operator
// The marks are the tables' header change marks at the time of the seal: while they are
// unchanged, nothing can have changed the month, so the start-up check reads no rows.
#pragma once

#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Workplace.h"
#include "storage/sql/Database.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace focuvia::seal {

inline constexpr const char* kSealSection = "SIGILII";
inline constexpr int kPrintedDigits = 12;

struct SealEntry {
    QString month;         // "11.2023"
    QString digest;        // 64 lower-case hex digits
    QDateTime sealedAt;
    qint64 applications = 0, members = 0;
    quint32 markCereri = 0, markOameni = 0;
    QString operatorText;

    QString printed() const { return digest.left(kPrintedDigits); }
};

// The canonical text of the month and its digest.
QByteArray canonicalMonthText(Database& db, const Workplace& w, int monthKey);
QString monthDigest(Database& db, const Workplace& w, int monthKey);

// The seals of the settings file. A value that cannot be read is no seal (it is reported
// by verify as damaged through damagedSeals()).
std::optional<SealEntry> storedSeal(const Settings& s, const QString& month);
std::vector<SealEntry> storedSeals(const Settings& s);
QStringList damagedSeals(const Settings& s);
bool isSealed(const Settings& s, int monthKey);
bool writeSeal(const Settings& s, const SealEntry& e);
bool removeSeal(const Settings& s, const QString& month);
// "Sigiliu luna: 3f9a1c0d22be" for the printouts of a sealed month, "" when not sealed.
QString printedSealLine(const Settings& s, int monthKey);

// Seals the month (computes and stores the digest, logs "Inchidere luna 11.2023: sigiliu
// 3f9a1c0d22be (N cereri, M membri)"). The month must be a real month (not an import
// bucket). Throws StorageError when the tables cannot be read; nullopt when the settings
// file cannot be written.
std::optional<SealEntry> sealMonth(Database& db, const Workplace& w, const Settings& s, int monthKey);

// "Inchide luna" of the administration window: needs an administrator password set,
// asks it ("Parola administratorului"), asks before sealing again a month already sealed
// (default Nu), seals and says the seal's first digits. nullopt when nothing was sealed.
inline constexpr const char* kSealTitle = "Inchidere luna";
std::optional<SealEntry> sealWithPassword(Database& db, const Workplace& w, const Settings& s, Operator& op,
                                          int monthKey);

// The administrator password of the data folder (INIT / WIN) matches.
bool adminPasswordMatches(const Settings& s, const QString& password);

// The state of a sealed month found by the checks.
struct SealCheck {
    QString month;
    bool changed = false;  // the rows no longer give the stored digest
    QString stored, actual;
};
// The full check: every seal recomputed.
std::vector<SealCheck> verifySeals(Database& db, const Workplace& w, const Settings& s);
// The start-up's cheap check: for each seal whose tables' marks moved since, the month's row
// counts. Result: the months whose counts differ (certainly changed) and, in needsFull,
// whether any mark moved (then the full check is worth running).
struct QuickCheck {
    QStringList changedMonths;
    bool needsFull = false;
};
QuickCheck quickCheckSeals(Database& db, const Workplace& w, const Settings& s);
// "Luna 11.2023 a fost modificata in afara programului"
QString outsideChangeText(const QString& month);

// One application or member row of a month, by identifier, its fields as texts (the
// canonical values). The snapshot of a month before a change.
struct MonthRows {
    std::map<qint64, std::map<QString, QString>> applications;  // NRCRT ->
    std::map<qint64, std::map<QString, QString>> members;       // NROM ->
};
MonthRows readMonthRows(Database& db, const Workplace& w, int monthKey);
// The change-log lines of what changed between two snapshots of a month:
// "Modificare in luna inchisa 11.2023: cererea 12, TOTAL 2000 -> 1750".
QStringList describeChanges(const QString& month, const MonthRows& before, const MonthRows& after);

// The password question before a change of sealed months. It remembers the months let
// through for its lifetime (one editor session asks once). allow() is true for a month that
// is not sealed; for a sealed one it asks "Parola administratorului" and says why it refuses.
class SealGate {
public:
    SealGate(const Workplace& w, const Settings& s, Operator& op) : w_(w), s_(s), op_(op) {}
    bool allow(int monthKey, const QString& title);
    Operator& op() { return op_; }

private:
    const Workplace& w_;
    const Settings& s_;
    Operator& op_;
    std::set<int> allowed_;
};

// One change of a month through the program: constructed before the change (asks the gate
// when the month is sealed and keeps a snapshot), finish() after it (logs each changed
// field and renews the seal's digest, keeping its date and operator; a month left without
// rows loses its seal). A month already changed outside the program keeps its old digest
// (said before the change and in the log): the program's change must not make the
// outside one look sealed; only a new "Inchide luna" does. A month that is not sealed
// costs nothing.
class SealedChange {
public:
    SealedChange(Database& db, const Workplace& w, const Settings& s, SealGate& gate, int monthKey,
                 const QString& title);
    bool allowed() const { return allowed_; }
    bool sealed() const { return sealed_; }
    void finish();

private:
    Database& db_;
    const Workplace& w_;
    const Settings& s_;
    int monthKey_;
    bool allowed_ = true, sealed_ = false, done_ = false, intact_ = true;
    MonthRows before_;
};

}  // namespace focuvia::seal
