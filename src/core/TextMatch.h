// Comparing what an operator types with the names stored in the tables.
//
// The data code page has only the cedilla forms of Romanian S and T (Ş ş Ţ ţ), while a
// Romanian keyboard types the comma-below forms (Ș ș Ț ț); the two are the same letter to
// a clerk. Clerks also often type names without any diacritics. Every comparison of
// typed text against stored text goes through these functions, never through a plain
// QString comparison.
#pragma once

#include <QString>
#include <QStringList>

namespace focuvia {

// The text for equality checks: composed (NFC), upper case, with the comma-below S and T
// written as their cedilla forms. Two names are the same name when their keys are equal.
QString NameKey(const QString& text);
bool SameName(const QString& a, const QString& b);

// The letter without its diacritic (Ă Â → A, Î → I, Ş Ș → S, Ţ Ț → T, and the other
// Latin letters of the code page), upper case; other characters upper-cased only.
QChar BaseLetter(QChar c);

// The register's search rule: does stored begin with typed? Letter by letter, without
// regard to case; S/T with cedilla and with comma below are the same letter; a letter
// typed without a diacritic matches that letter with or without one ("STEF" finds
// ŞTEFĂNESCU), while a letter typed with a diacritic matches only that letter ("ŞT" does
// not find STANCU). An empty typed text matches every name.
bool NameBeginsWith(const QString& stored, const QString& typed);

// The same rule with the typed text prepared once, for a search over many names.
class NamePrefix {
public:
    explicit NamePrefix(const QString& typed = QString());
    bool isEmpty() const { return letters_.isEmpty(); }
    bool matches(const QString& stored) const;

private:
    QString letters_;  // the typed text composed and folded (upper case, cedilla S/T)
};

// Position of the first entry that is the same name as text (SameName), or -1.
int IndexOfName(const QStringList& entries, const QString& text);

}  // namespace focuvia
