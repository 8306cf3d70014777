// Retention of the automatic backups (see Retention.h).
#include "safety/backup/Retention.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

namespace focuvia::backup {
namespace {

const char* const kSection = "PASTRARE";

int countOr(const QString& text, int fallback) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 1 && v <= 9999 ? v : fallback;
}

struct Dated {
    QString name;
    QDate day;
    int n = 0;
};

// Turns "31122024_2.vx3" into 31 December 2024 with n = 2. A name of the right shape but with an
// impossible day, such as "31022024_1.VX3", is refused like any other undated name, and out is
// then left untouched.
bool datedName(const QString& name, Dated* out) {
    static const QRegularExpression re("^(\\d{2})(\\d{2})(\\d{4})_(\\d+)\\.VX3$", QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(name);
    if (!m.hasMatch()) return false;
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid()) return false;
    *out = {name, d, m.captured(4).toInt()};
    return true;
}

bool writeList(const QString& folder, const QStringList& names) {
    // QSaveFile writes to a temporary file and replaces the list only in commit(), which fails if
    // an earlier write failed, so the old list survives a failed save.
    QSaveFile f(folder + "/" + kAutomaticList);
    if (!f.open(QIODevice::WriteOnly)) return false;
    for (const QString& n : names) f.write((n + "\r\n").toUtf8());
    return f.commit();
}

}  // namespace

RetentionRule readRetention(const Settings& s) {
    RetentionRule r;
    r.on = s.read(kSection, "ACTIVA").trimmed().compare("DA", Qt::CaseInsensitive) == 0;
    r.keepLast = countOr(s.read(kSection, "ULTIMELE"), r.keepLast);
    r.keepMonths = countOr(s.read(kSection, "LUNI"), r.keepMonths);
    return r;
}

bool writeRetention(const Settings& s, const RetentionRule& r) {
    // The numbers are not range-checked here: a keepLast of 0 is stored as 0, and readRetention
    // then falls back to 60. The first write that fails stops the ones after it.
    return s.write(kSection, "ACTIVA", r.on ? "DA" : "NU") && s.write(kSection, "ULTIMELE", QString::number(r.keepLast)) &&
           s.write(kSection, "LUNI", QString::number(r.keepMonths));
}

QStringList automaticArchives(const QString& folder) {
    QFile f(folder + "/" + kAutomaticList);
    QStringList out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Trimming also takes off the \r that writeList puts before each \n. The filter below
        // matters because applyRetention joins these names to the folder and deletes the result,
        // and a separator in a name could lead to another folder.
        const QString name = QString::fromUtf8(line).trimmed();
        // only plain names of this folder
        if (name.isEmpty() || name.contains('/') || name.contains('\\') || name == "." || name == ".." ||
            out.contains(name))
            continue;
        out << name;
    }
    return out;
}

bool noteAutomaticArchive(const QString& folder, const QString& archivePath) {
    QStringList names = automaticArchives(folder);
    const QString name = QFileInfo(archivePath).fileName();
    if (!names.contains(name)) names << name;
    return writeList(folder, names);
}

QStringList archivesToRemove(const QStringList& recorded, const RetentionRule& rule, const QDate& today) {
    if (!rule.on) return {};
    std::vector<Dated> dated;
    for (const QString& name : recorded) {
        Dated d;
        if (datedName(name, &d)) dated.push_back(d);
    }
    // n is compared as a number, so _10 comes after _9 of the same day. Both keep rules below rely
    // on this order, oldest first.
    std::sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
        return a.day != b.day ? a.day < b.day : a.n < b.n;
    });
    QSet<QString> keep;
    // With 70 dated names and keepLast 60 the loop starts at index 10. With 5 names it starts at
    // 0, since the unsigned subtraction would otherwise wrap around.
    for (size_t i = dated.size() > size_t(rule.keepLast) ? dated.size() - size_t(rule.keepLast) : 0; i < dated.size(); ++i)
        keep.insert(dated[i].name);
    // The last backup of each of the last M calendar months, this one included.
    const int thisMonth = today.year() * 12 + today.month() - 1;
    QHash<int, QString> lastOfMonth;
    for (const Dated& d : dated) {
        // Months are counted on one line across years: for today in March 2025 thisMonth is 24302,
        // and keepMonths 2 accepts 24301 and 24302, so January (24300) falls out. Later names
        // overwrite earlier ones, which leaves the last backup of each month.
        const int month = d.day.year() * 12 + d.day.month() - 1;
        if (month <= thisMonth && month > thisMonth - rule.keepMonths) lastOfMonth[month] = d.name;
    }
    for (const QString& n : lastOfMonth) keep.insert(n);
    QStringList out;
    for (const Dated& d : dated)
        if (!keep.contains(d.name)) out << d.name;
    return out;
}

QStringList applyRetention(const QString& folder, const RetentionRule& rule, const QDate& today) {
    const QStringList recorded = automaticArchives(folder);
    QStringList deleted, gone;
    for (const QString& name : archivesToRemove(recorded, rule, today)) {
        const QString path = folder + "/" + name;
        if (!QFile::exists(path)) {
            gone << name;  // removed by hand: only taken off the list
        } else if (QFile::remove(path)) {
            gone << name;
            deleted << name;
        }
    }
    // A file that could not be deleted stays on the list, so a later run can try it again. Files
    // go before the list is rewritten: after a stop in between, the names left over are found
    // missing and dropped as gone.
    if (!gone.isEmpty()) {
        QStringList left = recorded;
        for (const QString& n : gone) left.removeAll(n);
        writeList(folder, left);
    }
    return deleted;
}

}  // namespace focuvia::backup
