// The three settings files: the shared "Focuvia.set" of the data folder, the per-machine
// "DOD.dII" (section "95") and the program's "Local.set" (section "CONST").
//
// INI text in Windows-1250 with CR LF line ends; sections and keys compared without
// regard to case; a value is the text after "=" trimmed, one pair of enclosing double
// quotes dropped, at most 2047 characters; every other line of a file is kept as it was.
// No cache: every call reads or writes the file, so a value written by another
// workstation is seen at once. Writes take a lock file beside the settings file around
// the read-modify-write and replace the file atomically, so concurrent writers on a
// shared folder never lose each other's keys and readers never see half a file.
#pragma once

#include "core/Workplace.h"

#include <QString>
#include <functional>

namespace focuvia {

namespace ini {
// Missing file, section or key: def.
QString read(const QString& file, const QString& section, const QString& key, const QString& def = {});
// Replaces the key's line in its section or adds it (and the section). false on failure.
bool write(const QString& file, const QString& section, const QString& key, const QString& value);
bool eraseSection(const QString& file, const QString& section);
// Runs fn(read, write) with the file locked against other processes: a read-modify-write
// of several keys (counters) that no other writer can interleave with. fn must not call
// back into ini:: writes of the same file (it would wait for its own lock). false when the
// lock cannot be had, the file exists but cannot be read, or the new file cannot be put
// in place; the file is then unchanged.
bool update(const QString& file,
            const std::function<void(const std::function<QString(const QString&, const QString&)>& get,
                                     const std::function<void(const QString&, const QString&, const QString&)>& set)>& fn);
// The number form: shortest decimal text, "." separator ("1.0046", "20", "1386.5").
QString numberText(double value);
// A stored number read back as fixed point with four decimals (x 10 000, rounded);
// missing, empty or non-numeric: 0.
qint64 parseFixed4(const QString& text);
// A fixed-point value with four decimals in the number form, computed without rounding
// through a double (13865000 -> "1386.5", 20000 -> "2").
QString fixed4Text(qint64 fixed);
}  // namespace ini

class Settings {
public:
    explicit Settings(const Workplace& workplace) : w_(&workplace) {}

    // Shared settings file of the current data folder.
    QString read(const QString& section, const QString& key, const QString& def = {}) const;
    bool write(const QString& section, const QString& key, const QString& value) const;
    // Fixed point with four decimals (1.0046 -> 10046).
    qint64 readNumber(const QString& section, const QString& key) const;
    bool writeNumber(const QString& section, const QString& key, double value) const;
    // The same from a fixed-point value with four decimals (20000 -> "2").
    bool writeFixed(const QString& section, const QString& key, qint64 fixed) const;

    // Per-machine settings, section "95".
    QString readLocal(const QString& key, const QString& def = {}) const;
    bool writeLocal(const QString& key, const QString& value) const;
    // Program settings file, section "CONST".
    QString readProgram(const QString& key, const QString& def = {}) const;
    bool writeProgram(const QString& key, const QString& value) const;

    const Workplace& workplace() const { return *w_; }

private:
    const Workplace* w_;
};

}  // namespace focuvia
