// The imports from the VMG and ASF backups.
#include "periods/import/Import.h"

#include "core/Helpers.h"
#include "periods/months/Months.h"
#include "periods/import/Vx3Archive.h"
#include "storage/ChangeLog.h"
#include "storage/Counters.h"
#include "storage/Queries.h"
#include "storage/Tables.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

#include <map>
#include <vector>

namespace focuvia::import {

namespace {

// One set of fixed values per import kind, picked by textsFor. The reading, writing and cleanup in
// importArchive are shared, so what differs in wording and storage place between the two kinds is
// kept here.
struct Texts {
    const char* scratchFolder;  // TempFolder name
    const char* openTitle;
    const char* openFilter;
    const char* problemTitle;   // damaged archive, storage errors
    const char* logText;
    const char* doneTitle;
    // The LUNACRT value the imported rows are stored under. The preview and the final delete find
    // the previous import of the same kind by it, so the two kinds must keep different buckets or
    // one import would replace the other.
    int bucket;
};

const Texts kVmg{"VMG", "Alegeti o Salvare Minvia", "Salvare Minvia (*.KP4 *.kp4)", "Preluare Minvia",
                 "Import date din Minvia.", "Import din Legea 416", kVmgBucket};
const Texts kAsf{"ASF", "Alegeti o Salvare ASF", "Salvare ASF (*.ZR7 *.zr7)", "Preluare ASF", "Import date din ASF.",
                 "Import din ASF", kAsfBucket};

const Texts& textsFor(Kind k) { return k == Kind::Vmg ? kVmg : kAsf; }

QString clean(const QString& s) { return CleanText(s); }

// Goes through a double so that a code stored as "3" or "3.0" gives 3 in both cases. A fraction is
// cut off, and blank or non-numeric text gives 0.
int toInt(const QVariant& v) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? int(d) : 0;
}

// Null, blank and non-numeric values all count as 0, so sums over source columns never fail on a
// gap.
double toNumber(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return 0.0;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

// One application to add, its values by column name, and the members it takes.
struct NewApplication {
    // Keyed by the column names of the Cereri layout. NRCRT is added when the row is written, and
    // a layout column with no entry here is bound as an empty QVariant.
    QMap<QString, QVariant> values;
    QVariant sourceId;       // IDCERERE in the source
    QVariant sourceInquiry;  // ASF: the latest IDANCHET
};

// A member as read, with the income already added up by the query. The rudacod stays a number
// until the row is written, when relationFor turns it into text.
struct SourceMember {
    QString name, cnp;
    double income = 0;
    int rudacod = 0;
};

// Column names are upper-cased, so the readers can look values up by upper-case literals whatever
// case the source tables use. A lookup of a column that was not selected gives an empty QVariant,
// not an error.
QVariantMap rowMap(const ResultSet& rs, int r) {
    QVariantMap m;
    for (int c = 0; c < rs.columnCount(); ++c) m.insert(rs.columns()[c].toUpper(), rs.value(r, c));
    return m;
}

QString key(const QVariant& v) {
    // Ids come back as integers or as decimals depending on the source's layout.
    bool ok = false;
    // Gives one text for all numeric forms of an id: "12", "12.0" and " 12 " become "12". Text
    // that is not a number is kept, trimmed. Both sides of a lookup must pass through here or
    // applications lose their members and inquiries.
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? QString::number(qint64(d)) : v.toString().trimmed();
}

// The values every imported application has in common.
QMap<QString, QVariant> baseValues(const QVariantMap& src, int bucket, const QString& address) {
    // Expects src from rowMap, with upper-case keys. The readers then add what differs between the
    // two kinds, such as NR_MEMBRI, TVENIT, L416, ASF and CUAJUT; NRCRT is still missing at this
    // point.
    QMap<QString, QVariant> v;
    v["LUNADEC"] = 0;
    v["LUNACRT"] = bucket;
    v["SUBSEMN"] = clean(src.value("NUME").toString());
    v["CNP"] = clean(src.value("CNP").toString());
    v["LOCALIT"] = clean(src.value("LOCALIT").toString());
    v["ADRESA"] = address;
    v["STCIV"] = clean(src.value("STCIV").toString());
    v["SITSCOL"] = clean(src.value("SITSCOL").toString());
    v["CUANTUM"] = 0;
    v["NR_LUNI"] = 5;
    v["TOTAL"] = 0;
    v["NR_DISP"] = QStringLiteral("0");
    // Number and date are handed on as the source gave them, without the cleaning the text columns
    // get.
    v["NR_CERE"] = src.value("CERENR");
    v["DATACERE"] = src.value("CEREDATA");
    v["STATUT"] = QStringLiteral("APROBAT");
    v["SUMAL"] = 0;
    v["SUMAG"] = 0;
    v["SUMAE"] = 0;
    v["SUMAT"] = 0;
    v["COPII14"] = 0;
    v["COPII18"] = 0;
    v["SITPROF"] = QString();
    v["MOTIVR"] = QString();
    return v;
}

// Lets a reader ask for an optional column before naming it in a query, since selecting a column
// the table lacks would fail the whole import.
bool hasColumn(const QList<ColumnDef>& cols, const char* name) {
    for (const ColumnDef& c : cols)
        if (c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// What was read from a source: the applications and, by source key, their members.
struct Source {
    std::vector<NewApplication> applications;
    std::vector<PreviewSkipped> skipped;
    // Both readers file the list under key(IDCERERE) alone. For ASF the rows are first narrowed to
    // the latest inquiry, so one application still has one list, and the preview and the writing
    // can use the same lookup for both kinds.
    QHash<QString, std::vector<SourceMember>> members;  // VMG: by IDCERERE; ASF: by IDCERERE + "/" + IDANCHET
};

// Inquiries are gathered first because the applications take their rooms and insurance mark from
// them. An application without an inquiry or without members is still imported here, unlike in
// readAsf.
Source readVmg(Database& src, const QString& folder) {
    const QString cereri = Database::table(folder + "/Cereri.dbf");
    const QString anchete = Database::table(folder + "/Anchete.dbf");
    const QString oameni = Database::table(folder + "/Oameni.dbf");
    Source out;

    // The latest inquiry of each application: the last by date when the source keeps
    // one, else the last one recorded.
    const bool dated = hasColumn(src.columns(folder + "/Anchete.dbf"), "LADATA");
    QHash<QString, QVariantMap> inquiry;
    // Holds the date of the inquiry currently kept for each application, as text, to compare the
    // following rows against.
    QHash<QString, QString> inquiryDate;
    const ResultSet an = src.query("SELECT IDCERERE, NRCAMERE, POL" + QString(dated ? ", LADATA" : "") + " FROM " +
                                   anchete);
    for (int r = 0; r < an.rowCount(); ++r) {
        const QVariantMap m = rowMap(an, r);
        const QString k = key(m.value("IDCERERE"));
        const QString d = dated ? m.value("LADATA").toString() : QString();
        // With >= a later row wins over an equal date. When the source has no LADATA every d is
        // empty, so the last row read wins. With dates 2020-01-05, 2020-03-01 and 2020-02-01 the
        // second is kept, and a row with an empty date never replaces a dated one.
        if (!inquiry.contains(k) || d >= inquiryDate.value(k)) {
            inquiry[k] = m;
            inquiryDate[k] = d;
        }
    }

    // The three income columns arrive added up as TVENIT, so the household income comes from the
    // application itself and not from its members.
    const ResultSet cs = src.query(
        "SELECT IDCERERE, CERENR, CEREDATA, NUME, CNP, STR, STRNR, BLOC, SCARA, ETAJ, APART, LOCALIT, NRMEMBRI, " +
            zeroIfBlankSum({"VENITP", "VENITV", "VENITA"}) + " AS TVENIT, STCIV, SITSCOL, ASF FROM " +
            cereri + " WHERE STARE = ? ORDER BY IDCERERE",
        {QStringLiteral("APROBATA")});
    for (int r = 0; r < cs.rowCount(); ++r) {
        const QVariantMap m = rowMap(cs, r);
        NewApplication a;
        a.sourceId = m.value("IDCERERE");
        // For an application with no inquiry this is an empty map: NRCAM then stays empty and ASIG
        // gets no mark.
        const QVariantMap inq = inquiry.value(key(a.sourceId));
        a.values = baseValues(m, kVmgBucket,
                              addressFrom(m.value("STR").toString(), m.value("STRNR").toString(),
                                          m.value("BLOC").toString(), m.value("SCARA").toString(),
                                          m.value("ETAJ").toString(), m.value("APART").toString()));
        a.values["NR_MEMBRI"] = m.value("NRMEMBRI");
        a.values["TVENIT"] = toNumber(m.value("TVENIT"));
        // A fixed mark here, while ASF is taken from the source. readAsf does the reverse: ASF is
        // fixed and L416 comes from the source.
        a.values["L416"] = QStringLiteral("X");
        a.values["ASF"] = clean(m.value("ASF").toString());
        a.values["NRCAM"] = inq.value("NRCAMERE");
        // The mark is set for a POL of exactly 1; a blank, a missing inquiry or another number
        // leaves it empty.
        a.values["ASIG"] = toInt(inq.value("POL")) == 1 ? QStringLiteral("X") : QString();
        a.values["CUAJUT"] = QString();
        a.values["CUMODIF"] = QStringLiteral("X");
        out.applications.push_back(a);
    }

    // The complement of the query above, so that each application read ends up either imported or
    // reported. The IS NULL test is needed because NULL <> ? is not true in SQL, and applications
    // with no state would otherwise appear in neither list.
    const ResultSet others = src.query("SELECT CERENR, NUME, CNP, STARE FROM " + cereri +
                                           " WHERE STARE IS NULL OR STARE <> ? ORDER BY IDCERERE",
                                       {QStringLiteral("APROBATA")});
    for (int r = 0; r < others.rowCount(); ++r)
        out.skipped.push_back({qint64(toNumber(others.value(r, "CERENR"))), clean(others.text(r, "NUME")),
                               clean(others.text(r, "CNP")),
                               "nu este APROBATA (stare " + others.text(r, "STARE").trimmed() + ")"});

    const ResultSet om = src.query(
        "SELECT IDCERERE, IDOM, NUME, CNPDATA, " + zeroIfBlankSum({"CUANTUMV", "CUANTUMP", "CUANTUMA"}) +
        " AS VENIT, RUDACOD FROM " +
        oameni + " ORDER BY IDCERERE, IDOM");
    for (int r = 0; r < om.rowCount(); ++r) {
        const QVariantMap m = rowMap(om, r);
        // Members are read for all applications, whatever their state. Those of applications that
        // are not imported are never looked up, because the preview and the writing both start
        // from the applications list.
        out.members[key(m.value("IDCERERE"))].push_back(
            {clean(m.value("NUME").toString()), clean(m.value("CNPDATA").toString()), toNumber(m.value("VENIT")),
             toInt(m.value("RUDACOD"))});
    }
    return out;
}

// The three reads depend on each other in this order: the latest inquiries decide which members
// count, and the members found decide which applications can be imported.
Source readAsf(Database& src, const QString& folder) {
    const QString cereri = Database::table(folder + "/Cereri.dbf");
    const QString anchete = Database::table(folder + "/Anchete.dbf");
    const QString oameni = Database::table(folder + "/Oameni.dbf");
    Source out;

    // The latest inquiry of each application: the latest date, and of the inquiries of
    // that date the highest IDANCHET. An inquiry without a date never counts.
    struct Latest {
        QString date;
        double id = 0;
        // The whole inquiry row is kept because its IDANCHET selects the members and its TMEMBRI
        // becomes the household size.
        QVariantMap row;
    };
    QHash<QString, Latest> latest;
    const ResultSet an = src.query("SELECT IDANCHET, IDCERERE, LADATA, TMEMBRI FROM " + anchete +
                                   " WHERE LADATA IS NOT NULL");
    for (int r = 0; r < an.rowCount(); ++r) {
        const QVariantMap m = rowMap(an, r);
        const QString k = key(m.value("IDCERERE"));
        const QString d = m.value("LADATA").toString();
        const double id = toNumber(m.value("IDANCHET"));
        auto it = latest.find(k);
        // The ids are compared as numbers, so of two inquiries with the same date, 9 and 10, the
        // second wins whichever is read first; compared as text, 9 would win.
        if (it == latest.end() || d > it->date || (d == it->date && id > it->id)) latest[k] = {d, id, m};
    }

    // The members of each application's latest inquiry, in RUDACOD order.
    const ResultSet om = src.query("SELECT IDCERERE, IDANCHET, NUME, CNPDATA, " +
                                   zeroIfBlankSum({"CUANTUMV", "CUANTUMA"}) + " AS VENIT, RUDACOD FROM " +
                                   oameni + " ORDER BY IDCERERE, RUDACOD");
    for (int r = 0; r < om.rowCount(); ++r) {
        const QVariantMap m = rowMap(om, r);
        const QString k = key(m.value("IDCERERE"));
        auto it = latest.constFind(k);
        // Drops members recorded for an older inquiry, or for an application with no dated
        // inquiry. Both ids go through key, so 7 and 7.0 count as the same inquiry.
        if (it == latest.cend() || key(m.value("IDANCHET")) != key(it->row.value("IDANCHET"))) continue;
        out.members[k].push_back({clean(m.value("NUME").toString()), clean(m.value("CNPDATA").toString()),
                                  toNumber(m.value("VENIT")), toInt(m.value("RUDACOD"))});
    }

    const ResultSet cs = src.query(
        "SELECT IDCERERE, CERENR, CEREDATA, NUME, CNP, STRADA, STRNR, BLOC, SCARA, ETAJ, APT, LOCALIT, STCIV, "
        "SITSCOL, L416, NRCAMERE, ASIG FROM " +
            cereri + " WHERE STARE = ? ORDER BY IDCERERE",
        {QStringLiteral("ACTIVA")});
    for (int r = 0; r < cs.rowCount(); ++r) {
        const QVariantMap m = rowMap(cs, r);
        const QString k = key(m.value("IDCERERE"));
        // Without an inquiry or without members of it, an application is not imported.
        auto it = latest.constFind(k);
        // The value call returns an empty list for an unknown key, so a missing entry and an empty
        // one are handled alike. The reason recorded below tells the two refusals apart.
        if (it == latest.cend() || out.members.value(k).empty()) {
            out.skipped.push_back({qint64(toNumber(m.value("CERENR"))), clean(m.value("NUME").toString()),
                                   clean(m.value("CNP").toString()),
                                   it == latest.cend() ? QStringLiteral("fara ancheta sociala")
                                                       : QStringLiteral("fara membri in ultima ancheta")});
            continue;
        }
        NewApplication a;
        a.sourceId = m.value("IDCERERE");
        a.sourceInquiry = it->row.value("IDANCHET");
        a.values = baseValues(m, kAsfBucket,
                              addressFrom(m.value("STRADA").toString(), m.value("STRNR").toString(),
                                          m.value("BLOC").toString(), m.value("SCARA").toString(),
                                          m.value("ETAJ").toString(), m.value("APT").toString()));
        double income = 0;
        // The income is the sum over the members of the latest inquiry, so members with 300 and
        // 150 give a TVENIT of 450.
        for (const SourceMember& sm : out.members.value(k)) income += sm.income;
        // The size is the figure recorded in the inquiry, not the length of the member list, so
        // the two can differ.
        a.values["NR_MEMBRI"] = it->row.value("TMEMBRI");
        a.values["TVENIT"] = income;
        a.values["ASF"] = QStringLiteral("X");
        a.values["L416"] = clean(m.value("L416").toString());
        a.values["NRCAM"] = m.value("NRCAMERE");
        a.values["ASIG"] = clean(m.value("ASIG").toString());
        a.values["CUAJUT"] = QStringLiteral("X");
        a.values["CUMODIF"] = QString();
        out.applications.push_back(a);
    }
    // Applications in the active state were already either added or skipped above; this adds the
    // rest to the skipped list, including those with a null state.
    const ResultSet others = src.query("SELECT CERENR, NUME, CNP, STARE FROM " + cereri +
                                           " WHERE STARE IS NULL OR STARE <> ? ORDER BY IDCERERE",
                                       {QStringLiteral("ACTIVA")});
    for (int r = 0; r < others.rowCount(); ++r)
        out.skipped.push_back({qint64(toNumber(others.value(r, "CERENR"))), clean(others.text(r, "NUME")),
                               clean(others.text(r, "CNP")),
                               "nu este ACTIVA (stare " + others.text(r, "STARE").trimmed() + ")"});
    return out;
}

// What writing the source would do to the data folder: read only.
ImportPreview previewOf(const Source& source, int bucket, const Workplace& w, Database& db) {
    // Uses the source already in memory and runs nothing but SELECT statements on the data folder,
    // so it can serve a dry run as well as the question before a real import.
    ImportPreview p;
    const QString cereri = Database::table(w.table("Cereri"));
    const QString oameni = Database::table(w.table("Oameni"));
    for (const NewApplication& a : source.applications) {
        const auto it = source.members.constFind(key(a.sourceId));
        // A VMG application may have no member list; it is still added and counts as 0 members.
        const int n = it == source.members.cend() ? 0 : int(it->size());
        p.toAdd.push_back({qint64(toNumber(a.values.value("NR_CERE"))), a.values.value("SUBSEMN").toString(),
                           a.values.value("CNP").toString(), n});
        p.members += n;
    }
    // A data folder without its tables (a dry run on a new folder) has nothing to replace.
    if (!Database::tableExists(w.table("Cereri")) || !Database::tableExists(w.table("Oameni"))) return p;
    // These are the rows importArchive later deletes: the bucket's current content, with the
    // members of each application counted by the subquery, so an application without members is
    // listed with 0.
    const ResultSet now = db.query("SELECT C.NR_CERE, C.SUBSEMN, C.CNP, (SELECT Count(*) FROM " + oameni +
                                       " O WHERE O.NRCRT = C.NRCRT) AS MEMBRI FROM " + cereri +
                                       " C WHERE C.LUNACRT = ? ORDER BY C.SUBSEMN, C.NR_CERE",
                                   {bucket});
    for (int r = 0; r < now.rowCount(); ++r)
        p.replaced.push_back({now.integer(r, "NR_CERE"), now.text(r, "SUBSEMN"), now.text(r, "CNP"),
                              int(now.integer(r, "MEMBRI"))});
    p.skipped = source.skipped;

    p.workingMonth = months::workingMonth(Settings(w));
    const int month = MonthKey(p.workingMonth);
    // With no usable working month there is nothing to compare codes with, and the list of known
    // codes stays empty.
    if (month <= 0) return p;
    // The codes of the working month, as applicant or member, with their applications.
    QHash<QString, QList<qint64>> inMonth;
    // The month is bound twice, once for the applicants and once for the members. UNION ALL may
    // give the same code and application twice, which the loop below filters out.
    const ResultSet codes = db.query("SELECT C.CNP AS CNP, C.NR_CERE AS NR FROM " + cereri +
                                         " C WHERE C.LUNACRT = ? UNION ALL SELECT O.CNP, C.NR_CERE FROM " + oameni +
                                         " O JOIN " + cereri + " C ON O.NRCRT = C.NRCRT WHERE C.LUNACRT = ?",
                                     {month, month});
    for (int r = 0; r < codes.rowCount(); ++r) {
        const QString cnp = codes.text(r, "CNP").trimmed();
        // Blank codes are left out of the lookup; otherwise people without a code in the source
        // would all be reported as already known.
        if (cnp.isEmpty()) continue;
        QList<qint64>& nrs = inMonth[cnp];
        const qint64 nr = codes.integer(r, "NR");
        // An applicant who is also recorded as a member of the same household would otherwise have
        // that application's number listed twice.
        if (!nrs.contains(nr)) nrs << nr;
    }
    QSet<QString> seen;
    // Reports a code once, under the name it is first met with, even if it occurs in several
    // source households. The numbers are copied before sorting because the lookup entry is const.
    const auto check = [&](const QString& cnp, const QString& name) {
        const auto it = inMonth.constFind(cnp.trimmed());
        if (it == inMonth.cend() || seen.contains(cnp.trimmed())) return;
        seen.insert(cnp.trimmed());
        QList<qint64> nrs = *it;
        std::sort(nrs.begin(), nrs.end());
        p.known.push_back({cnp.trimmed(), name, nrs});
    };
    for (const NewApplication& a : source.applications) {
        // The applicant is checked before the members, so a code both share is reported under the
        // applicant's name.
        check(a.values.value("CNP").toString(), a.values.value("SUBSEMN").toString());
        const auto it = source.members.constFind(key(a.sourceId));
        if (it != source.members.cend())
            for (const SourceMember& m : *it) check(m.cnp, m.name);
    }
    return p;
}

QString householdText(const PreviewHousehold& h) {
    return QString("nr. %1 %2, CNP %3, %4 membri").arg(h.number).arg(h.name, h.cnp).arg(h.members);
}

QString knownText(const PreviewKnownCnp& k) {
    QStringList nrs;
    for (qint64 n : k.numbers) nrs << QString::number(n);
    return k.cnp + " " + k.name + ": cererea nr. " + nrs.join(", ");
}

// The three texts go in through a single arg call made last, so a "%1" inside a name or reason is
// left as it is instead of being taken for a placeholder.
QString skippedText(const PreviewSkipped& s) {
    return QString("nr. %1 %2, CNP %3: %4").arg(s.number).arg(s.name, s.cnp, s.reason);
}

// For 3 it gives "?, ?, ?". The count must equal the number of values bound for a row.
QString placeholders(int n) {
    QStringList q;
    for (int i = 0; i < n; ++i) q << QStringLiteral("?");
    return q.join(", ");
}

// The order of the list is the order in which values must be bound or selected, so both sides of
// an INSERT have to be built from the same column definitions.
QString columnList(const QList<ColumnDef>& cols) {
    QStringList names;
    for (const ColumnDef& c : cols) names << c.name;
    return names.join(", ");
}

}  // namespace

// The complete listing, with codes and without a limit on lines. The marks tell the groups apart:
// + to add, - to be replaced, ! already known, x not imported.
QStringList previewLines(const ImportPreview& p) {
    QStringList out;
    out << QString("Familii de adaugat: %1 (cu %2 membri)").arg(p.toAdd.size()).arg(p.members);
    for (const auto& h : p.toAdd) out << "  + " + householdText(h);
    out << QString("Familii importate acum, care vor fi inlocuite: %1").arg(p.replaced.size());
    for (const auto& h : p.replaced) out << "  - " + householdText(h);
    out << (p.workingMonth.isEmpty() ? QString("CNP-uri deja in luna de lucru: nicio luna aleasa")
                                     : QString("CNP-uri deja in luna de lucru %1: %2").arg(p.workingMonth).arg(p.known.size()));
    for (const auto& k : p.known) out << "  ! " + knownText(k);
    out << QString("Cereri neimportate: %1").arg(p.skipped.size());
    for (const auto& s : p.skipped) out << "  x " + skippedText(s);
    return out;
}

QString previewQuestion(const ImportPreview& p) {
    QString text;
    // Writes the heading and at most kPreviewLinesShown lines, then how many were left out: three
    // lines over the limit end in "... si inca 3". The heading carries the full count, so cutting
    // the list hides no total.
    const auto part = [&](const QString& head, const QStringList& lines) {
        text += "\r" + head;
        for (int i = 0; i < lines.size() && i < kPreviewLinesShown; ++i) text += "\r   " + lines[i];
        if (lines.size() > kPreviewLinesShown)
            text += QString("\r   ... si inca %1").arg(lines.size() - kPreviewLinesShown);
    };
    // The message window is narrow: names and numbers only, the codes where they matter.
    const auto shortText = [](const PreviewHousehold& h) {
        return QString("nr. %1 %2, %3 membri").arg(h.number).arg(h.name).arg(h.members);
    };
    QStringList add, replaced, known, skipped;
    for (const auto& h : p.toAdd) add << shortText(h);
    for (const auto& h : p.replaced) replaced << shortText(h);
    for (const auto& k : p.known) known << knownText(k);
    for (const auto& s : p.skipped) skipped << QString("nr. %1 %2: %3").arg(s.number).arg(s.name, s.reason);
    part(QString("Familii de adaugat: %1 (cu %2 membri)").arg(p.toAdd.size()).arg(p.members), add);
    part(QString("Familii importate acum, care vor fi inlocuite: %1").arg(p.replaced.size()), replaced);
    // Without a working month no codes were compared, so the section is left out rather than shown
    // with a count of zero.
    if (!p.workingMonth.isEmpty())
        part(QString("CNP-uri deja in luna de lucru %1: %2").arg(p.workingMonth).arg(p.known.size()), known);
    part(QString("Cereri neimportate: %1").arg(p.skipped.size()), skipped);
    return text + "\r\rImportati?";
}

// Any other code falls to "adult", including the 0 that toInt gives for a blank or unreadable
// RUDACOD.
QString relationFor(int rudacod) {
    switch (rudacod) {
    case 1: return QStringLiteral("beneficiar");
    case 2:
    case 3: return QStringLiteral("partener");
    case 4: return QStringLiteral("copil");
    default: return QStringLiteral("adult");
    }
}

QString addressFrom(const QString& street, const QString& number, const QString& block, const QString& staircase,
                    const QString& floor, const QString& flat) {
    // A blank part is dropped together with its label. Street "Lunga", number "5" and flat "3"
    // build "str.Lunga nr.5 ap.3", which is upper-cased at the end. The space that separates two
    // parts belongs to the label of the second.
    QString a;
    const std::pair<const char*, const QString*> parts[] = {{"str.", &street},  {" nr.", &number},
                                                            {" bl.", &block},   {" sc.", &staircase},
                                                            {" et.", &floor},   {" ap.", &flat}};
    for (const auto& [label, value] : parts)
        if (!value->trimmed().isEmpty()) a += QLatin1String(label) + value->trimmed();
    return CleanText(a).toUpper();
}

// Works in stages: unpack, read all of the source, preview, write new rows to scratch tables, then
// move them into the data folder. The data tables change in the last stage alone, so a damaged
// archive, a dry run or a refusal leaves them as they were.
ImportResult importArchive(Kind kind, const QString& archivePath, const Workplace& w, Database& db, Operator& op,
                           const ImportOptions& options) {
    const Texts& t = textsFor(kind);
    ImportResult result;
    const QString folder = TempFolder(w, QLatin1String(t.scratchFolder));
    op.setProgressText(QStringLiteral("Desfac baza de date..."));
    op.progressShow();
    vx3::ReadResult read;
    if (!folder.isEmpty())
        read = vx3::unpack(archivePath, folder, {}, [&](int k, int n) {
            op.setProgressMaximum(n);
            // The callback counts from 0 while the progress position counts from 1.
            op.setProgressPosition(k + 1);
        });
    op.progressHide();
    if (!read.ok) {
        // What is wrong with the archive follows the usual first line.
        const QString why = read.error.isEmpty() ? QString() : "\r(" + read.error + ")";
        op.message(QLatin1String(t.problemTitle), "\rArhiva este defecta!" + why, BtnOK, KindError);
        DeleteFolder(folder);
        return result;
    }
    if (!read.warning.isEmpty()) op.message(QLatin1String(t.problemTitle), "\r" + read.warning, BtnOK, KindWarning);

    const Settings settings(w);
    // Declared outside the try so the cleanup after the handlers can see them. An empty name means
    // the import stopped before that table was named.
    QString cerScratch, omScratch;
    try {
        op.setProgressText(QStringLiteral("Preluare date..."));
        op.setProgressMaximum(100);
        op.progressShow();

        // Everything is read from the scratch copy before the data folder is touched.
        Source source;
        {
            // The inner block destroys this connection before the unpacked folder it reads from is
            // deleted.
            Database src;
            source = kind == Kind::Vmg ? readVmg(src, folder) : readAsf(src, folder);
        }

        // What the import would do, before anything is written.
        result.preview = previewOf(source, t.bucket, w, db);
        // A dry run or a refusal never reaches the writing, so the counts are first taken from the
        // preview. A completed import overwrites them with the numbers written.
        if (options.dryRun || options.confirm) {
            op.progressHide();
            result.applications = int(result.preview.toAdd.size());
            result.members = result.preview.members;
        }
        // Tested before the question, so a dry run asks nothing even when confirm is also set.
        if (options.dryRun) {
            result.ok = true;
            DeleteFolder(folder);
            return result;
        }
        // Any answer other than Da cancels, and Nu is the default button because the import
        // replaces existing rows. The cancelled flag lets the caller tell a refusal from an error.
        if (options.confirm &&
            op.message(QLatin1String(t.doneTitle), previewQuestion(result.preview), BtnDa | BtnNu | BtnNuDefault,
                       KindQuestion) != ResultDa) {
            result.cancelled = true;
            result.applications = result.members = 0;
            DeleteFolder(folder);
            return result;
        }
        if (options.confirm) op.progressShow();

        // The new rows go to scratch tables of the data folder's layouts first.
        cerScratch = TempFileName(w, QStringLiteral("ImpC"), QStringLiteral(".dbf"));
        omScratch = TempFileName(w, QStringLiteral("Om"), QStringLiteral(".dbf"));
        if (cerScratch.isEmpty() || omScratch.isEmpty())
            throw StorageError(QStringLiteral("Nu pot crea tabelele de lucru in folderul Temp."));
        // These two lists drive the scratch layouts, the column names, the placeholders and the
        // final copy, which keeps all of them in the same order.
        const QList<ColumnDef> cCols = cereriColumns(), oCols = oameniColumns();
        db.createTable(cerScratch, cCols);
        db.createTable(omScratch, oCols);
        const QString insertC = "INSERT INTO " + Database::table(cerScratch) + " (" + columnList(cCols) +
                                ") VALUES (" + placeholders(int(cCols.size())) + ")";
        const QString insertO = "INSERT INTO " + Database::table(omScratch) + " (" + columnList(oCols) +
                                ") VALUES (" + placeholders(int(oCols.size())) + ")";

        const int step = kind == Kind::Vmg ? 10 : 50;
        // Integer division matches the steps made below: 25 VMG applications give a maximum of 2,
        // with steps after the 10th and the 20th.
        op.setProgressMaximum(int(source.applications.size()) / step);
        // Links a new NRCRT to the members that must carry it. The pointer leads into
        // source.members, so that map must not change until the members are written.
        struct Taken {
            qint64 id;
            const std::vector<SourceMember>* members;
        };
        std::vector<Taken> taken;
        for (size_t i = 0; i < source.applications.size(); ++i) {
            NewApplication& a = source.applications[i];
            // The new identifier comes from the data folder's counter, not from the source, whose
            // ids could clash with existing applications. Nothing below gives it back if a later
            // step fails.
            const qint64 id = TakeCounter(settings, QStringLiteral("NRCRT"));
            a.values["NRCRT"] = id;
            QVariantList params;
            // The values are looked up by name in layout order, so the order in which the readers
            // filled the map does not matter.
            for (const ColumnDef& c : cCols) params << a.values.value(c.name);
            db.exec(insertC, params);
            const auto it = source.members.constFind(key(a.sourceId));
            taken.push_back({id, it == source.members.cend() ? nullptr : &it.value()});
            if ((i + 1) % step == 0) op.progressStep();
        }

        op.progressHide();
        op.setProgressText(QStringLiteral("Preluare persoane..."));
        int memberCount = 0;
        // The members are counted beforehand because the progress maximum must be set before the
        // loop; households without a list add 0.
        for (const Taken& tk : taken) memberCount += tk.members ? int(tk.members->size()) : 0;
        const int mstep = kind == Kind::Vmg ? 20 : 100;
        op.setProgressMaximum(memberCount / mstep);
        op.progressShow();
        int done = 0;
        for (const Taken& tk : taken) {
            if (!tk.members) continue;
            for (const SourceMember& m : *tk.members) {
                const qint64 nrom = TakeCounter(settings, QStringLiteral("NROM"));
                // Values are bound by position here, not by name, so this list must follow the
                // order of oameniColumns(). Using tk.id ties the member to the new application
                // instead of its source id.
                db.exec(insertO, {nrom, tk.id, m.name, m.cnp, m.income, relationFor(m.rudacod)});
                if (++done % mstep == 0) op.progressStep();
            }
        }

        // Into the data folder: the new members and applications, then the previous import
        // of this kind, then every member left without an application.
        const QString cereri = Database::table(w.table("Cereri"));
        const QString oameni = Database::table(w.table("Oameni"));
        // Columns are named on both sides, so the data table may keep them in another order than
        // the scratch table.
        db.exec("INSERT INTO " + oameni + " (" + columnList(oCols) + ") SELECT " + columnList(oCols) + " FROM " +
                Database::table(omScratch));
        db.exec("INSERT INTO " + cereri + " (" + columnList(cCols) + ") SELECT " + columnList(cCols) + " FROM " +
                Database::table(cerScratch));
        // Old and new rows share the bucket at this point, and the scratch table tells them apart.
        // If the bucket holds 10, 11, 20 and 21 and the scratch table has 20 and 21, then 10 and
        // 11 go. The scratch table must therefore still exist here.
        db.exec("DELETE FROM " + cereri + " WHERE LUNACRT = ? AND NOT (NRCRT IN (SELECT NRCRT FROM " +
                    Database::table(cerScratch) + "))",
                {t.bucket});
        // Must come last: before the new applications are in, it would remove their members, and
        // before the old ones are deleted it would keep theirs. It covers the whole members table,
        // not just this bucket.
        db.exec("DELETE FROM " + oameni + " WHERE NOT (NRCRT IN (SELECT NRCRT FROM " + cereri + "))");

        result.applications = int(taken.size());
        result.members = done;
        result.ok = true;
        op.progressHide();
        AddLog(db, w, QLatin1String(t.logText));
        op.message(QLatin1String(t.doneTitle), QStringLiteral("\rCererile au fost importate cu succes!"), BtnOK,
                   KindInfo);
    } catch (const StorageError& e) {
        op.progressHide();
        op.message(QLatin1String(t.problemTitle), "\r" + e.message(), BtnOK, KindError);
    } catch (const std::exception& e) {
        op.progressHide();
        op.message(QLatin1String(t.problemTitle), "\r" + QString::fromUtf8(e.what()), BtnOK, KindError);
    }
    // Reached after success and after a caught error alike. The earlier returns need no such step,
    // because they happen before the scratch tables are named.
    for (const QString& s : {cerScratch, omScratch}) {
        if (s.isEmpty()) continue;
        try {
            if (Database::tableExists(s)) db.dropTable(s);
        } catch (const StorageError&) {
            // When the table cannot be dropped its file is removed directly. The error goes no
            // further, so a failed cleanup does not change the result of the import.
            QFile::remove(s);
        }
    }
    DeleteFolder(folder);
    return result;
}

// The interactive entry: it asks for the archive and always requires confirmation. Closing the
// file picker without a choice returns an empty result, with no message and nothing unpacked.
ImportResult ImportVmg(const Workplace& w, Database& db, Operator& op) {
    const QString path = op.pickOpenFile(QLatin1String(kVmg.openTitle), QLatin1String(kVmg.openFilter), {});
    if (path.isEmpty()) return {};
    ImportOptions o;
    o.confirm = true;
    return importArchive(Kind::Vmg, path, w, db, op, o);
}

// Differs from ImportVmg in the picker texts and the kind passed on; the kind then selects the
// reader, the bucket and the progress steps.
ImportResult ImportAsf(const Workplace& w, Database& db, Operator& op) {
    const QString path = op.pickOpenFile(QLatin1String(kAsf.openTitle), QLatin1String(kAsf.openFilter), {});
    if (path.isEmpty()) return {};
    ImportOptions o;
    o.confirm = true;
    return importArchive(Kind::Asf, path, w, db, op, o);
}

}  // namespace focuvia::import
