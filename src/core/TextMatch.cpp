#include "core/TextMatch.h"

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

bool NameBeginsWith(const QString& stored, const QString& typed) {
    const QString t = prepared(typed);
    const QString s = prepared(stored);
    if (t.size() > s.size()) return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar tc = foldLetter(t.at(i));
        const QChar sc = foldLetter(s.at(i));
        if (tc == sc) continue;
        // A letter typed without a diacritic stands for every form of that letter.
        if (tc.unicode() < 0x80 && tc.isLetter() && BaseLetter(sc) == tc) continue;
        return false;
    }
    return true;
}

int IndexOfName(const QStringList& entries, const QString& text) {
    const QString key = NameKey(text);
    for (int i = 0; i < entries.size(); ++i)
        if (NameKey(entries[i]) == key) return i;
    return -1;
}

}  // namespace focuvia
