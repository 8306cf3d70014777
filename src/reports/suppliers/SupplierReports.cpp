/*
 * Writes the month's applications into Excel workbooks for energy suppliers, in two separate
 * exports. The package makes a folder for each supplier found and puts into it a workbook for each
 * annex that concerns the supplier. The other export writes three workbooks for one supplier
 * chosen by the operator; it reads the postal codes from the settings, so storePostalCodes() has
 * to run before buildEonWorkbooks() for newly typed codes to appear. Both exports gather name and
 * code pairs in a set, so that the change log counts a person once however many workbooks list
 * them.
 */
#include "reports/suppliers/SupplierReports.h"

#include "core/TextMatch.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "storage/ChangeLog.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace focuvia::suppliers {

namespace {

QString cereri(const Workplace& w) { return Database::table(w.table("Cereri")); }

// Column names carry no table alias, so this fits queries over the applications table alone. A row
// whose STATUT is NULL does not pass, since SQL comparisons with NULL are not true.
const QString kActive = "STATUT <> 'RESPINS' AND STATUT <> 'INCETAT'";

// Returns the first column of the result in query order; the DISTINCT has to be in the SQL passed
// in. A NULL becomes an empty text, which callers that don't want it must drop.
QStringList distinctTexts(Database& db, const QStringList& sql, const QVariantList& params) {
    QStringList out;
    const ResultSet rs = db.query(sql, params);
    for (int r = 0; r < rs.rowCount(); ++r) out << rs.value(r, 0).toString();
    return out;
}

// One annex kind of the package.
struct Annex {
    // The template is looked up by templateName, while file is the name the finished workbook gets
    // in the supplier's folder.
    const char* templateName;
    const char* file;
    // This column name is joined into the SQL text, so it must stay a fixed name from the table
    // below; the supplier itself is passed as a bound value.
    const char* supplierField;
    QStringList supplierWhere;  // after LUNACRT = ?
    QString list;               // SELECT ... FROM, up to the supplier condition
    QString where;              // conditions after LUNACRT = ?
    QString order;
    bool countyWithCode;        // "[JUDET]" as code + 3 blanks + name, "[LOCALIT]" the locality
};

}  // namespace

// Makes a locality usable as a settings key by replacing the characters that structure an INI
// file, and control characters, with "_": "A;B=C" becomes "A_B_C". Reading and storing a code must
// both go through here, or the stored code is not found again.
QString postalKey(const QString& locality) {
    QString k = locality;
    for (QChar& c : k)
        if (c == '=' || c == '[' || c == ']' || c == ';' || c.category() == QChar::Other_Control) c = '_';
    return k;
}

PackageResult buildSupplierPackage(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                                   const PackageInput& in) {
    PackageResult result;
    const agency::Institution inst = agency::Institution::read(settings);
    const QString disp = agency::dispositionExpression();
    const QString address = "LOCALIT || ' ' || ADRESA AS ADRESA";
    // supplierWhere decides which suppliers get a workbook, where decides which applications are
    // listed in it. A new list must keep the name and the code as its first two columns, because
    // they are read by position for the log.
    const Annex annexes[] = {
        {"ANEXA3", "Anexa3.xlsx", "FURNE", {"AND CUAJUT = 'X' AND " + kActive + " AND TOTAL > 0"},
         "SELECT SUBSEMN, CNP, " + address + ", " + disp +
             " AS NR_DISP, NR_MEMBRI, VENITM, CODCLE, PODE, CUANTUM, TOTAL",
         "AND " + kActive + " AND TOTAL > 0", "ORDER BY SUBSEMN", false},
        {"ANEXA16", "Anexa16.xlsx", "FURNE", {"AND SUMAE > 0"},
         "SELECT SUBSEMN AS TITULAR, CNP, " + address + ", " + disp +
             " AS NR_DISP, NR_MEMBRI, VENITM, CODCLE, PODE, SUMAE",
         "AND " + kActive + " AND SUMAE > 0", "ORDER BY TITULAR", true},
        {"ANEXA15", "Anexa15.xlsx", "FURNG", {"AND SUMAG > 0"},
         "SELECT SUBSEMN AS TITULAR, CNP, " + address + ", " + disp +
             " AS NR_DISP, NR_MEMBRI, VENITM, CODCLG, PODG, SUMAG",
         "AND " + kActive + " AND SUMAG > 0", "ORDER BY TITULAR", true},
    };

    // The titulars the package lists (name and code lead every list), for the change log.
    QSet<QPair<QString, QString>> listed;
    op.setProgressText("Creez Raport Furnizori...");
    op.setProgressMaximum(2);
    op.progressShow();

    // The same supplier keeps its folder across the annexes; distinct names that clean
    // to the same folder name are numbered.
    QHash<QString, QString> folderOf;
    QSet<QString> used;
    const QDir out(in.reportFolder);
    // Gives the folder name of a supplier and records it in result.folders the first time the
    // supplier is met. A supplier found for both ANEXA3 and ANEXA16 gets one folder entry and two
    // files in it. The lookup goes by the exact text of the name.
    auto folderFor = [&](const QString& supplier) {
        auto it = folderOf.find(supplier);
        if (it != folderOf.end()) return *it;
        const QString name = agency::safeFileName(supplier, &used);
        folderOf.insert(supplier, name);
        result.folders << SupplierFolder{supplier, name};
        return name;
    };

    for (const Annex& a : annexes) {
        const QString field = a.supplierField;
        QStringList sql = {"SELECT DISTINCT " + field, "FROM " + cereri(w), "WHERE LUNACRT = ?"};
        sql << a.supplierWhere << "ORDER BY " + field;
        const QStringList suppliers = distinctTexts(db, sql, {in.monthKey});
        for (const QString& supplier : suppliers) {
            const QString folder = folderFor(supplier);
            // mkpath() also succeeds when the folder is already there, as it is when an earlier
            // annex made it.
            if (!out.mkpath(folder)) throw XlsxError("\rNu pot crea directorul " + out.filePath(folder) + "!");
            XlsxTemplate x;
            // A fresh copy is extracted for each supplier and annex, since replacing the markers
            // and filling the rows alter the open workbook.
            const QString copy = in.templates.extract(w, a.templateName, "RapFur");
            if (!x.openTemplate(copy, w.tempFolder)) throw XlsxError("\rNu gasesc sablonul " + copy + "!");
            x.setZeroValue(0);
            if (a.countyWithCode) {
                x.replaceMarker("[JUDET]", inst.codjud + "   " + inst.judet);
                x.replaceMarker("[LOCALIT]", inst.primaria);
            } else {
                x.replaceMarker("[JUDET]", inst.judet);
                x.replaceMarker("[UAT]", inst.primaria);
                x.replaceMarker("[CIF]", inst.sirues);
            }
            x.replaceMarker("[PRIMAR]", inst.primar);
            x.replaceMarker("[INTOCMIT]", inst.intocmit);
            // The month is taken by position: two digits, one separator of whatever kind, then
            // four digits of the year. "11/2024" gives "11" here and "2024" on the next line.
            x.replaceMarker("[LUNA]", in.monthText.left(2));
            x.replaceMarker("[ANUL]", in.monthText.mid(3, 4));
            x.replaceMarker("[FURNIZOR]", supplier);
            // The values are bound in the order of the placeholders, month key first and supplier
            // second. The supplier is compared as the exact text that the DISTINCT query returned.
            const ResultSet rows = db.query(QStringList{a.list, "FROM " + cereri(w), "WHERE LUNACRT = ?", a.where,
                                                        "AND " + field + " = ?", a.order},
                                            {in.monthKey, supplier});
            for (const auto& r : rows.rows()) listed.insert({r.at(0).toString(), r.at(1).toString()});
            x.fillRows(rows);
            const QString dest = out.filePath(folder + "/" + a.file);
            agency::copyResult(x.finishWorkbook(), dest);
            result.files << dest;
        }
        op.progressStep();
    }
    op.progressHide();
    AddExportLog(db, w, "Raport Furnizori", in.monthText, listed.size(), "persoane", in.reportFolder);
    showInfo(op, "Raport Furnizori", "\rRaportul a fost creat!");
    op.openOnDesktop(in.reportFolder);
    return result;
}

// Trims the name before looking for the blank and trims the rest again, so "  POP  ION DAN " gives
// "POP" and "ION DAN". A name without a blank goes whole into the first part, unlike
// splitMemberName() of the lists, which puts it into the given names.
NameParts splitAtFirstSpace(const QString& name) {
    const QString t = name.trimmed();
    const qsizetype i = t.indexOf(' ');
    if (i < 0) return {t, {}};
    return {t.left(i), t.mid(i + 1).trimmed()};
}

// Turns "11/2024" into "202411"; it relies on the same fixed positions as the package's month and
// year markers.
QString eonMonth(const QString& monthText) { return monthText.mid(3, 4) + monthText.left(2); }

QStringList eonSupplierChoices(Database& db, const Workplace& w, int monthKey) {
    QStringList out;
    // The names come from FURNE, of approved applications with an aid or an electricity
    // supplement. Blank and NULL names are dropped, but the others are returned as stored,
    // untrimmed.
    for (const QString& s : distinctTexts(db,
                                          {"SELECT DISTINCT FURNE", "FROM " + cereri(w),
                                           "WHERE (LUNACRT = ?) AND (STATUT = 'APROBAT') AND ((TOTAL > 0) OR (SUMAE > 0))",
                                           "ORDER BY FURNE"},
                                          {monthKey}))
        if (!s.trimmed().isEmpty()) out << s;
    return out;
}

QList<PostalCode> monthPostalCodes(Database& db, const Workplace& w, const Settings& settings, int monthKey) {
    QList<PostalCode> out;
    // Codes stored earlier are filled in, so the operator has to type only those still lacking.
    // Blank localities are not dropped here, so they need a code too before checkEonChoice()
    // accepts the list.
    for (const QString& loc : distinctTexts(
             db, {"SELECT DISTINCT LOCALIT", "FROM " + cereri(w), "WHERE LUNACRT = ?", "ORDER BY LOCALIT"}, {monthKey}))
        out << PostalCode{loc.left(60), settings.read(kPostalSection, postalKey(loc)).left(10)};
    return out;
}

// Returns the first thing that stops the export, or nullopt when it may go on. The supplier is
// tested before the codes; its refusal carries -1, as no row is concerned, while a missing code
// carries the zero-based index of its row. A code of blanks counts as missing, and an empty list
// of codes passes.
std::optional<EonRefusal> checkEonChoice(const QString& supplier, const QList<PostalCode>& codes) {
    if (supplier.isEmpty()) return EonRefusal{"Nu ati ales nimic!", "FurnG", -1};
    for (int i = 0; i < codes.size(); ++i)
        if (codes[i].code.trimmed().isEmpty()) return EonRefusal{"Nu ati scris Codul postal!", "Grid", i};
    return std::nullopt;
}

bool storePostalCodes(const Settings& settings, const QList<PostalCode>& codes) {
    bool ok = true;
    // write() stands before "&& ok" so that it is still called after an earlier failure; the other
    // way round, the first failed write would keep the remaining codes from being stored.
    for (const PostalCode& c : codes) ok = settings.write(kPostalSection, postalKey(c.locality), c.code) && ok;
    return ok;
}

QStringList buildEonWorkbooks(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                              const EonInput& in) {
    const agency::Institution inst = agency::Institution::read(settings);
    struct Kind {
        const char* progress;
        const char* file;
        const char* amount;
        const char* condition;
        const char* supplierField;
        const char* code;
        const char* holder;
        const char* pod;
        qint64 clientType;
    };
    // Each entry names the columns its workbook reads. The amount written and the condition that
    // selects the rows are separate: the first workbook takes applications with TOTAL > 0 but
    // shows CUANTUM. The condition becomes part of the SQL, the other columns are looked up by
    // name in the result.
    static const Kind kinds[] = {
        {"Creez Raport ajutoare Electrica...", "Ajutoare_Electrica.xlsx", "CUANTUM", "TOTAL > 0", "FURNE", "CODCLE",
         "TITE", "PODE", 8010},
        {"Creez Raport Suplimente Electrica...", "Suplimente_Electrica.xlsx", "SUMAE", "SUMAE > 0", "FURNE", "CODCLE",
         "TITE", "PODE", 8010},
        {"Creez Raport Suplimente Gaz...", "Suplimente_Gaz.xlsx", "SUMAG", "SUMAG > 0", "FURNG", "CODCLG", "TITG",
         "PODG", 1010},
    };
    const QString month = eonMonth(in.monthText);
    QHash<QString, QString> postal;
    // Remembers the code of each locality, so the settings are read once per locality and not once
    // per row; the memory is shared by all three workbooks.
    auto postalCode = [&](const QString& loc) {
        auto it = postal.find(loc);
        if (it == postal.end()) it = postal.insert(loc, settings.read(kPostalSection, postalKey(loc)));
        return *it;
    };
    QStringList files;
    const QDir out(in.reportFolder);
    QSet<QPair<QString, QString>> listed;  // titulars written, for the change log
    bool started = false;
    for (const Kind& k : kinds) {
        op.setProgressText(k.progress);
        // Shown once, after the first text is set; the later workbooks only change the text of the
        // progress already on screen.
        if (!started) op.progressShow();
        started = true;
        const QString copy = in.templates.extract(w, "EONGAZ", "EON");
        // All columns are selected because the ones needed differ from kind to kind. The supplier
        // is not among the conditions, since SQL equality would miss the spellings that SameName()
        // accepts; the rows are picked out below.
        const ResultSet rs = db.query(QStringList{"SELECT *", "FROM " + cereri(w), "WHERE (LUNACRT = ?)",
                                                  "AND " + kActive + " AND " + k.condition, "ORDER BY SUBSEMN"},
                                      {in.monthKey});
        // The supplier's name as the operator chose it is the same name whether its S and T
        // were stored with comma below or with cedilla.
        std::vector<int> rows;
        // Keeps row numbers of rs and not copies of its rows, so i below counts output rows while
        // r points into the query result.
        for (int r = 0; r < rs.rowCount(); ++r)
            if (SameName(rs.text(r, k.supplierField), in.supplier)) rows.push_back(r);
        // One step stands for 50 rows written, matching the test at the end of the loop: 120 rows
        // give a maximum of 2, with steps after the 50th and the 100th.
        op.setProgressMaximum(int(rows.size()) / 50);
        XlsxTemplate x;
        if (!x.openTemplate(copy, w.tempFolder)) throw XlsxError("\rNu gasesc sablonul " + copy + "!");
        for (int i = 0; i < int(rows.size()); ++i) {
            const int r = rows[size_t(i)];
            // Data begin on row 2, so row 1 stays as the template has it. The columns skipped
            // below (1, 17, 19 to 22 and 24) are likewise left to the template.
            const int row = i + 2;
            const double amount = rs.number(r, k.amount);
            const NameParts holder = splitAtFirstSpace(rs.text(r, k.holder));
            const NameParts beneficiary = splitAtFirstSpace(rs.text(r, "SUBSEMN"));
            const QString loc = rs.text(r, "LOCALIT");
            listed.insert({rs.text(r, "SUBSEMN"), rs.text(r, "CNP")});
            x.setCell(row, 2, inst.primaria);
            x.setCell(row, 3, rs.text(r, "NR_DISP"));
            // The same amount goes into columns 4 and 5, and column 6 is always a numeric 0.
            x.setCell(row, 4, amount);
            x.setCell(row, 5, amount);
            x.setCell(row, 6, qint64(0));
            x.setCell(row, 7, rs.text(r, k.code));
            x.setCell(row, 8, holder.first);
            x.setCell(row, 9, holder.rest);
            x.setCell(row, 10, k.clientType);
            x.setCell(row, 11, beneficiary.first);
            x.setCell(row, 12, beneficiary.rest);
            x.setCell(row, 13, rs.text(r, "CNP"));
            x.setCell(row, 14, inst.judet);
            x.setCell(row, 15, postalCode(loc));
            x.setCell(row, 16, loc);
            x.setCell(row, 18, rs.text(r, "ADRESA"));
            x.setCell(row, 23, rs.text(r, k.pod));
            x.setCell(row, 25, rs.integer(r, "NR_MEMBRI"));
            x.setCell(row, 26, rs.number(r, "VENITM"));
            x.setCell(row, 27, month);
            if ((i + 1) % 50 == 0) op.progressStep();
        }
        // A kind without matching rows still gets its workbook, with no data rows, so a run that
        // ends normally returns three paths in the order of kinds.
        const QString dest = out.filePath(k.file);
        agency::copyResult(x.finishWorkbook(), dest);
        files << dest;
    }
    op.progressHide();
    AddExportLog(db, w, "Raport E-On " + in.supplier, in.monthText, listed.size(), "persoane", in.reportFolder);
    showInfo(op, "Raport E-On Gaz", "\rRaportul a fost creat!");
    op.openOnDesktop(in.reportFolder);
    return files;
}

}  // namespace focuvia::suppliers
