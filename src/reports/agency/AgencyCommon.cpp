/*
 * Shared groundwork for the agency reports: values read from the settings, season and bracket
 * limits, an SQL text for the disposition, and the handling of output files. For the output, a
 * report folder is made or replaced after asking the operator, a template is copied to a temporary
 * working file, and the finished copy is moved to its destination. Nothing is kept between calls.
 * A folder that is declined or cannot be made comes back as nullopt, while failures with templates
 * and results are thrown as XlsxError.
 */
#include "reports/agency/AgencyCommon.h"

#include "core/Helpers.h"
#include "reports/xlsx/XlsxTemplate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace focuvia::agency {

Institution Institution::read(const Settings& s) {
    Institution i;
    i.judet = s.read("SETARI", "JUDET");
    i.codjud = s.read("SETARI", "CODJUD");
    i.primaria = s.read("SETARI", "PRIMARIA");
    // The locality type is stored as its position in "COMUNA", "ORASUL", "MUNICIPIUL".
    static const char* kinds[] = {"COMUNA", "ORASUL", "MUNICIPIUL"};
    bool ok = false;
    const int kind = s.read("SETARI", "TIPLOC").trimmed().toInt(&ok);
    // "1" gives "ORASUL"; an empty, non-numeric or out-of-range setting falls back to "COMUNA", so
    // the array is never read outside its bounds.
    i.tiploc = kinds[ok && kind >= 0 && kind <= 2 ? kind : 0];
    i.sirues = s.read("SETARI", "SIRUES");
    i.primar = s.read("SETARI", "PRIMAR");
    i.intocmit = s.read("SETARI", "INTOCMIT");
    return i;
}

Period heatingSeason(const QDate& today) {
    // From October on, the season about to start is meant; before that, the one that began the
    // previous year. 15 October 2024 gives 1 November 2024 to 31 March 2025, and 10 May 2024 gives
    // 1 November 2023 to 31 March 2024.
    const int y = today.month() >= 10 ? today.year() : today.year() - 1;
    return {QDate(y, 11, 1), QDate(y + 1, 3, 31)};
}

// Consecutive months have consecutive keys across the year end: December 2024 is 24299, January
// 2025 is 24300.
int periodKey(const QDate& d) { return d.year() * 12 + d.month() - 1; }

BracketBounds bracketBounds(const aid::BracketTable& t, int b) {
    auto lim = [&](int r) { return qint64(t.limit(r)); };
    BracketBounds br;
    br.hi = lim(b);
    // The first bracket starts below zero. Bracket 11 starts at limit 9, not 10, so it has the
    // same lower bound as bracket 10.
    br.lo = b == 1 ? -1 : (b == 11 ? lim(9) : lim(b - 1));
    return br;
}

// "../a/b" becomes "_a_b": separators turn into underscores and dots at the ends are cut, so the
// result cannot lead to another folder.
QString safeFileName(const QString& name, QSet<QString>* used) {
    QString s;
    for (QChar c : name) {
        if (c.isLetterOrNumber() || c == ' ' || c == '-' || c == '_' || c == '.') s += c;
        else s += '_';
    }
    auto trimEnds = [](QString t) {
        while (!t.isEmpty() && (t.front() == ' ' || t.front() == '.')) t.remove(0, 1);
        while (!t.isEmpty() && (t.back() == ' ' || t.back() == '.')) t.chop(1);
        return t;
    };
    s = trimEnds(s);
    // The cut can leave a space or dot at the new end, hence the second trim.
    if (s.size() > 80) s = trimEnds(s.left(80));
    if (s.isEmpty()) s = "_";
    if (used) {
        QString candidate = s;
        // Names are compared in lower case: with "ana" taken, "Ana" becomes "Ana (2)". The suffix
        // comes after the cut and may take the name past 80 characters.
        for (int n = 2; used->contains(candidate.toLower()); ++n) candidate = s + QString(" (%1)").arg(n);
        used->insert(candidate.toLower());
        s = candidate;
    }
    return s;
}

// Number 12 and date 2024-03-05 give "12/05.03.2024". A NULL date makes its whole concatenation
// NULL, so the outer COALESCE leaves "12/".
QString dispositionExpression(const QString& a) {
    const QString p = a.isEmpty() ? QString() : a + ".";
    return QString("COALESCE(%1NR_DISP, '') || '/' || COALESCE(substr(%1DATADISP, 9, 2) || '.' || "
                   "substr(%1DATADISP, 6, 2) || '.' || substr(%1DATADISP, 1, 4), '')")
        .arg(p);
}

std::optional<QString> prepareReportFolder(Operator& op, const QString& chosen, const QString& title,
                                           const QString& subfolder) {
    const QString folder = QDir(chosen).filePath(subfolder);
    if (QFileInfo::exists(folder)) {
        const int r = op.message(title, "\rDirectorul " + folder + " exista deja!\rIl inlocuim?", BtnDa | BtnNu,
                                 KindWarning);
        if (r != ResultDa) return std::nullopt;
        // A file still open in the office suite has its lock file beside it; on this
        // system the folder could be deleted under it, so that counts as "cannot replace".
        bool open = false;
        // The lock files start with a dot, so QDir::Hidden is needed to find them.
        QDirIterator it(folder, {".~lock.*#"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        open = it.hasNext();
        if (!open) DeleteFolder(folder);
        // Whether the deletion worked is judged by the folder still being there.
        if (open || QFileInfo::exists(folder)) {
            op.message(title,
                       "\rDirectorul " + folder +
                           " nu poate fi inlocuit!\rInchideti toate fisierele deschise din el si reincercati!",
                       BtnOK, KindError);
            return std::nullopt;
        }
    }
    if (!QDir().mkpath(folder)) {
        op.message(title, "\rNu pot crea directorul " + folder + "!", BtnOK, KindError);
        return std::nullopt;
    }
    return folder;
}

QString TemplateSource::extract(const Workplace& w, const QString& name, const QString& prefix) const {
    const QString source = (folder.isEmpty() ? QString(":/files/templates") : folder) + "/" + name + ".xlsx";
    const QString dest = TempFileName(w, prefix, ".xlsx");
    if (dest.isEmpty() || !QFile::copy(source, dest))
        throw XlsxError("\rNu pot scrie sablonul " + name + " (" + source + ")!");
    // A copy made from Qt resources is read-only, and the working copy has to be writable.
    QFile::setPermissions(dest, QFile::ReadOwner | QFile::WriteOwner);
    return dest;
}

void copyResult(const QString& workingCopy, const QString& dest) {
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    if (QFileInfo::exists(dest)) QFile::remove(dest);
    // Moved where it can be (QFile copies it across file systems and removes it).
    const bool copied = QFile::rename(workingCopy, dest);
    // The working copy holds the same personal codes: it goes as soon as the output is
    // written (or could not be), not with the Temp folder at exit.
    QFile::remove(workingCopy);
    if (!copied) throw XlsxError("\rNu pot scrie fisierul " + dest + "!");
}

}  // namespace focuvia::agency
