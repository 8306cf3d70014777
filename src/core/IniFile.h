// One INI file held in memory as its lines, for the settings files. Lines are kept as
// the bytes they were, so that a rewrite changes only the line of the key written;
// every line is written back with CR LF. Sections and keys are matched without regard
// to case; the first matching section and the first matching key win, as in the
// desktop's profile files.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace focuvia::ini {

inline constexpr int kMaxValueLength = 2047;

class IniDocument {
public:
    static IniDocument fromBytes(const QByteArray& bytes);
    QByteArray toBytes() const;

    // Missing section or key: false, value untouched.
    bool get(const QString& section, const QString& key, QString* value) const;
    void set(const QString& section, const QString& key, const QString& value);
    // true when a section was removed.
    bool eraseSection(const QString& section);

    // The value of one "key=value" line as stored: trimmed, one pair of enclosing double
    // quotes dropped, at most 2047 characters.
    static QString valueOf(const QString& rawValue);
    // The text written after "=" for a value: line breaks become blanks; a value that
    // begins or ends with a blank, or stands between double quotes itself, is written
    // between double quotes so that it reads back unchanged.
    static QString storedForm(const QString& value);

private:
    struct Line {
        QByteArray raw;       // the line's bytes without its line end
        QString section;      // for a "[name]" line: the name; else empty
        bool isSection = false;
        QString key;          // for a "key=value" line: the key; else empty
        QString rawValue;     // text after "=" (decoded, untrimmed)
    };
    static Line parse(const QByteArray& raw);
    // Index of the section's header line, or -1.
    int findSection(const QString& section) const;
    // One past the last line of the section whose header is at index.
    int sectionEnd(int header) const;

    std::vector<Line> lines_;
};

}  // namespace focuvia::ini
