/*
 * Reads one month's applications and their members from the database and turns them into Excel
 * workbooks or a dBase table. The three workbook builders take the same path: a query gives a
 * ResultSet, fill() puts its rows into a copy of a template, the export is logged with its row
 * count, and the path of the finished workbook is returned. The members situation reshapes its
 * rows in memory between query and fill. The dBase export uses no template: the database inserts
 * straight from a SELECT into a newly created table, and the outcome goes to the operator.
 */
#include "reports/lists/Lists.h"

#include "documents/rtf/RTFReplace.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "core/Helpers.h"
#include "storage/ChangeLog.h"
#include "storage/Queries.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace focuvia::lists {

namespace {

QString cereri(const Workplace& w) { return Database::table(w.table("Cereri")); }
QString oameni(const Workplace& w) { return Database::table(w.table("Oameni")); }

// The extracted copy serves only as the source of the workbook; finishWorkbook() returns the path
// of the result, so the copy is deleted after that call and not before.
QString fill(const Workplace& w, const agency::TemplateSource& templates, const char* name, const char* prefix,
             const ResultSet& rows) {
    XlsxTemplate x;
    const QString copy = templates.extract(w, name, prefix);
    if (!x.openTemplate(copy, w.tempFolder)) throw XlsxError("\rNu gasesc sablonul " + copy + "!");
    x.fillRows(rows);
    const QString made = x.finishWorkbook();
    QFile::remove(copy);
    return made;
}

}  // namespace

QString buildPersonsAges(Database& db, const Workplace& w, int monthKey, const agency::TemplateSource& templates) {
    // The inner join leaves out applications without members. A NULL STATUT satisfies neither <>
    // comparison in SQL, so such an application is left out as well.
    const ResultSet rows = db.query(
        QStringList{"SELECT A.TITULAR, A.CNP, A.VENIT, A.CALITATE, A.NROM, B.NRCRT", "FROM " + oameni(w) + " A",
                    "JOIN " + cereri(w) + " B", "ON A.NRCRT = B.NRCRT", "WHERE B.LUNACRT = ?",
                    "AND B.STATUT <> 'RESPINS' AND B.STATUT <> 'INCETAT' AND B.CUAJUT = 'X'",
                    "ORDER BY B.NRCRT, A.NROM"},
        {monthKey});
    const QString made = fill(w, templates, "LISTAPERS", "ListP", rows);
    AddExportLog(db, w, "Lista persoanelor si varsta", MonthText(monthKey), rows.rowCount(), "persoane", made);
    return made;
}

SplitName splitMemberName(const QString& name) {
    // "POP ION DAN" gives "POP" and "ION DAN". Nothing is trimmed here, so a name that begins with
    // a blank gets an empty family name.
    const qsizetype i = name.indexOf(' ');
    if (i < 0) return {{}, name};
    return {name.left(i), name.mid(i + 1, 100)};
}

ResultSet membersSituationRows(Database& db, const Workplace& w, int monthKey) {
    // The RIGHT JOIN keeps applications that have no member; their NUMEM and CNPM are NULL.
    // TITULAR in ORDER BY is the output alias, so it stands for B.SUBSEMN and not for A.TITULAR.
    const ResultSet src = db.query(
        QStringList{"SELECT A.TITULAR AS NUMEM, A.CNP AS CNPM, B.LOCALIT, B.SUBSEMN AS TITULAR, B.CNP",
                    "FROM " + oameni(w) + " A", "RIGHT JOIN " + cereri(w) + " B", "ON A.NRCRT = B.NRCRT",
                    "WHERE B.LUNACRT = ?", "AND B.STATUT <> 'RESPINS' AND B.STATUT <> 'INCETAT'",
                    "ORDER BY TITULAR, B.CNP, NUMEM"},
        {monthKey});
    // The members table keeps 32 characters of a name part, 13 of a code, 60 of a locality.
    std::vector<QVariantList> rows;
    for (int r = 0; r < src.rowCount(); ++r) {
        const SplitName t = splitMemberName(src.text(r, "TITULAR"));
        const SplitName m = splitMemberName(src.text(r, "NUMEM"));
        // Cuts first and trims afterwards, so a blank left at the cut goes too and the text may be
        // shorter than n.
        auto cut = [](const QString& s, int n) { return QVariant(s.left(n).trimmed()); };
        rows.push_back({cut(t.family, 32), cut(t.given, 32), cut(src.text(r, "CNP"), 13), cut(m.family, 32),
                        cut(m.given, 32), cut(src.text(r, "CNPM"), 13), cut(src.text(r, "LOCALIT"), 60)});
    }
    // The query sorted whole names, but the list goes by the split and cut parts. "ION", having no
    // blank, has an empty family name and comes before "ALBU ANA", although the query put it
    // after. Only the first five columns are compared; rows equal in them keep their query order
    // because the sort is stable.
    std::stable_sort(rows.begin(), rows.end(), [](const QVariantList& a, const QVariantList& b) {
        for (int c : {0, 1, 2, 3, 4}) {
            const int k = QString::compare(a[c].toString(), b[c].toString(), Qt::CaseSensitive);
            if (k != 0) return k < 0;
        }
        return false;
    });
    return ResultSet({"NUMET", "PRENUMET", "CNPT", "NUMEM", "PRENUMEM", "CNPM", "LOC"}, std::move(rows));
}

QString buildMembersSituation(Database& db, const Workplace& w, int monthKey,
                              const agency::TemplateSource& templates) {
    const ResultSet rows = membersSituationRows(db, w, monthKey);
    const QString made = fill(w, templates, "SITMEM", "SitMem", rows);
    AddExportLog(db, w, "Situatia membrilor", MonthText(monthKey), rows.rowCount(), "persoane", made);
    return made;
}

QString buildRiskControl(Database& db, const Workplace& w, const ControlInput& in,
                         const agency::TemplateSource& templates) {
    // The placeholders are bound by position: county name in the address, abbreviation, locality,
    // month, year and, last, the month key. Only the month key selects rows; month and year are
    // merely printed as LUNA and AN, so they may differ from it.
    const ResultSet rows = db.query(
        QStringList{"SELECT NR_CERE, SUBSEMN AS TITULAR, CNP, ADRESA || ' ' || LOCALIT || ' JUD ' || ? AS ADRESA,"
                    " '' AS CODTIT, NR_MEMBRI,",
                    "VENITM, NR_DISP, CUANTUM, ? AS JUD,", "? AS PRIMARIE,", "? AS LUNA, ? AS AN,",
                    "STCIV, SITSCOL, TVENIT, NRCAM", "FROM " + cereri(w), "WHERE LUNACRT = ?",
                    "AND STATUT <> 'RESPINS' AND STATUT <> 'INCETAT'", "ORDER BY " + zeroIfBlank("NR_CERE")},
        {in.countyName, in.countyAbbreviation, in.locality, in.month, qint64(in.year), in.monthKey});
    const QString made = fill(w, templates, "CONTROL", "CBPR", rows);
    AddExportLog(db, w, "Control bazat pe profilul de risc", MonthText(in.monthKey), rows.rowCount(), "cereri", made);
    return made;
}

bool exportPersonsDbf(Database& db, const Workplace& w, Operator& op, int monthKey, QString file) {
    const char* title = "Creare DBF Persoane";
    // Done before the existence test, so that the file tested and removed is the one created
    // below.
    if (QFileInfo(file).suffix().isEmpty()) file += ".dbf";
    if (QFileInfo::exists(file) && !rtf::removeUnlessOpen(file)) {
        op.message(title, "\rFisierul ales este in utilizare!", BtnOK, KindError);
        return false;
    }
    db.reset();
    db.createTable(file, {ColumnDef::text("NUME", 32), ColumnDef::text("CNP", 13), ColumnDef::number("NR_CERE", 10),
                          ColumnDef::text("TIPC", 24)});
    // One row per person of an application; of a person listed twice the role that sorts
    // last is kept. A blank application number is written as 0.
    const QString nrCere = zeroIfBlank("B.NR_CERE");
    // 'Electrica ' takes 10 of the 24 characters of TIPC, which leaves 14 for the role; a missing
    // role leaves the prefix alone. MAX picks the role among the rows that GROUP BY joins, so the
    // grouping has to repeat the name, code and number exactly as they are selected.
    const int written = db.exec(QStringList{"INSERT INTO " + Database::table(file), "(NUME, CNP, NR_CERE, TIPC)",
                        "SELECT A.TITULAR, A.CNP, " + nrCere + ", MAX(substr('Electrica ' || COALESCE(A.CALITATE, ''), 1, 24))",
                        "FROM " + oameni(w) + " A, " + cereri(w) + " B", "WHERE A.NRCRT = B.NRCRT",
                        "AND B.LUNACRT = ?", "GROUP BY A.TITULAR, A.CNP, " + nrCere,
                        "ORDER BY " + nrCere + ", A.TITULAR, A.CNP"},
            {monthKey});
    db.reset();
    AddExportLog(db, w, "DBF persoane", MonthText(monthKey), written, "persoane", file);
    op.message(title, "\rFisierul " + file + " a fost creat!", BtnOK, KindInfo);
    return true;
}

}  // namespace focuvia::lists
