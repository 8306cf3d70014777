#include "core/TextMatch.h"

#include <algorithm>

namespace focuvia {

namespace {

// The upper-case letter of c with the comma-below S and T folded into the cedilla ones.
QChar foldLetter(QChar c) {
    const QChar u = c.toUpper();
    switch (u.unicode()) {
    case 0x0218: return QChar(0x015E);  // Ș → Ş
    case 0x021A: return QChar(0x0162);  // Ț → Ţ
    default: return u;
    }
}

QString prepared(const QString& text) {
    // Letters typed as a base letter and a combining mark become one character first.
    return text.normalized(QString::NormalizationForm_C);
}

}  // namespace

QString NameKey(const QString& text) {
    QString out = prepared(text);
    for (QChar& c : out) c = foldLetter(c);
    return out;
}

bool SameName(const QString& a, const QString& b) { return NameKey(a) == NameKey(b); }

QChar BaseLetter(QChar c) {
    const QChar u = foldLetter(c);
    if (u.unicode() < 0x80) return u;
    // The canonical decomposition of a precomposed Latin letter starts with its base.
    const QString d = QString(u).normalized(QString::NormalizationForm_D);
    if (!d.isEmpty() && d.at(0).unicode() < 0x80 && d.at(0).isLetter()) return d.at(0);
    switch (u.unicode()) {  // letters of the code page without a canonical decomposition
    case 0x0141: return QChar('L');  // Ł
    case 0x0110: return QChar('D');  // Đ
    default: return u;
    }
}

NamePrefix::NamePrefix(const QString& typed) : letters_(NameKey(typed)) {}

bool NamePrefix::matches(const QString& stored) const {
    if (letters_.isEmpty()) return true;
    // Names read from the tables are composed already (the code page has no combining
    // marks); anything else is composed first.
    // Only the characters the comparison reaches (and the one after, which could be a
    // mark on the last of them) matter.
    bool composed = true;
    const qsizetype reach = std::min(stored.size(), letters_.size() + 1);
    for (qsizetype i = 0; i < reach; ++i)
        if (stored.at(i).unicode() >= 0x0300 && stored.at(i).unicode() < 0x0370) {
            composed = false;
            break;
        }
    const QString s = composed ? stored : prepared(stored);
    if (letters_.size() > s.size()) return false;
    for (qsizetype i = 0; i < letters_.size(); ++i) {
        const QChar tc = letters_.at(i);
        const QChar raw = s.at(i);
        // The common case first: the same character, or an ASCII letter in another case.
        if (raw == tc) continue;
        const QChar sc = raw.unicode() < 0x80 ? raw.toUpper() : foldLetter(raw);
        if (tc == sc) continue;
        // A letter typed without a diacritic stands for every form of that letter.
        if (tc.unicode() < 0x80 && tc.isLetter() && sc.unicode() >= 0x80 && BaseLetter(sc) == tc) continue;
        return false;
    }
    return true;
}

bool NameBeginsWith(const QString& stored, const QString& typed) { return NamePrefix(typed).matches(stored); }

int IndexOfName(const QStringList& entries, const QString& text) {
    const QString key = NameKey(text);
    for (int i = 0; i < entries.size(); ++i)
        if (NameKey(entries[i]) == key) return i;
    return -1;
}

}  // namespace focuvia
