// The payment statement: header markers from the institution settings, three selections
// of the month's applications, each filled into its sheet's marker row.
#include "reports/statement/PaymentStatement.h"

#include "applications/seal/Seal.h"
#include "reports/xlsx/RowSpool.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "core/Helpers.h"
#include "storage/ChangeLog.h"
#include "storage/Queries.h"

#include <QFileInfo>

#include <algorithm>

namespace focuvia::statement {

QStringList selectionLetters() {
    return QString("A B C D E F G H I J K L M N O P R S T U V Z").split(' ');
}

QStringList monthLocalities(Database& db, const Workplace& w, int monthKey) {
    ResultSet rs = db.query("SELECT DISTINCT LOCALIT FROM " + Database::table(w.table("Cereri")) +
                                " WHERE LUNACRT = ? AND TRIM(COALESCE(LOCALIT, '')) <> '' ORDER BY LOCALIT",
                            {monthKey});
    QStringList out;
    for (const auto& row : rs.rows()) out << row.at(0).toString();
    return out;
}

void appendSelectionConditions(const Selection& s, QStringList& lines, QVariantList& params) {
    if (s.locality != kAllLocalities) {
        lines << "AND LOCALIT = ?";
        params << s.locality;
    }
    lines << "AND SUBSEMN >= ?";
    params << s.firstLetter;
    if (s.lastLetter != "Z") {
        lines << "AND SUBSEMN <= ?";
        params << s.lastLetter + "ZZ";
    }
}

SheetQuery sheetQuery(const Workplace& w, int monthKey, const Selection& s, int sheet) {
    SheetQuery q;
    QStringList lines = {
        "SELECT NR_CERE, SUBSEMN AS TITULAR, CNP, COALESCE(NR_DISP, '') || '/' AS NRDISP, DATADISP, ADRESA, LOCALIT,"
        " CUANTUM, NR_LUNI, TOTAL, SUMAL, SUMAG, SUMAT, SUMAE",
        "FROM " + Database::table(w.table("Cereri")),
        "WHERE LUNACRT = ?",
        "AND (STATUT = 'APROBAT' OR STATUT = 'MODIFICAT')"};
    q.params << monthKey;
    appendSelectionConditions(s, lines, q.params);
    if (sheet == 2) lines << "AND TOTAL > 0";
    if (sheet == 3) lines << "AND " + zeroIfBlankSum({"SUMAL", "SUMAG", "SUMAT", "SUMAE"}) + " > 0";
    lines << "ORDER BY TITULAR";
    q.sql = lines.join('\n');
    return q;
}

QList<QPair<QString, QString>> statementMarkers(const Settings& st, const QString& period) {
    auto get = [&](const char* key) { return st.read("SETARI", key); };
    const QString contabil = get("CONTABIL"), director = get("DIRECTOR"), intocmit = get("INTOCMIT");
    const bool hasC = !contabil.trimmed().isEmpty(), hasD = !director.trimmed().isEmpty(),
               hasI = !intocmit.trimmed().isEmpty();
    return {
        {"#JUDET", "Judet   " + get("CODJUD") + " - " + get("JUDET")},
        {"#PRIMARIA", "Primaria   " + get("SIRUES") + " - " + get("PRIMARIA")},
        {"#LUNA", period},
        {"#C1", hasC ? QString("Contabil,") : QString(" ")},
        {"#C2", hasC ? contabil : QString(" ")},
        {"#P1", hasD ? QString("DIRECTOR,") : QString("PRIMAR,")},
        {"#PRIMAR", hasD ? director : get("PRIMAR")},
        {"#I1", hasI ? QString("Intocmit,") : QString(" ")},
        {"#I2", hasI ? intocmit : QString(" ")},
    };
}

namespace {
// The last row with any text in the first columns, from `from` on (the signatures below
// the rows end the sheet).
int lastUsedRow(const XlsxTemplate& x, int from) {
    int last = from;
    for (int r = from, empty = 0; empty < 30; ++r) {
        bool any = false;
        for (int c = 1; c <= 16 && !any; ++c) any = !x.cellText(r, c).isEmpty() || !x.cellFormula(r, c).isEmpty();
        if (any) {
            last = r;
            empty = 0;
        } else ++empty;
    }
    return last;
}

// A value the statement adds: null counts as 0 (as COALESCE makes it); false for a value
// that is not a number.
bool statementNumber(const QVariant& v, double& x, bool& isNull) {
    isNull = !v.isValid() || v.isNull();
    if (isNull) {
        x = 0;
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong: case QMetaType::Int: case QMetaType::Double:
        x = v.toDouble();
        return true;
    default:
        return false;
    }
}

// Whether the active sheet has the "#DBF" row the fill repeats.
bool hasMarkerRow(const XlsxTemplate& x) {
    const int last = lastUsedRow(x, 1);
    for (int r = 1; r <= last; ++r)
        for (int c = 1; c <= 16; ++c)
            if (x.cellText(r, c).compare("#DBF", Qt::CaseInsensitive) == 0) return true;
    return false;
}
}  // namespace

QString buildPaymentStatement(Database& db, const Workplace& w, const Settings& settings, int monthKey,
                              const Selection& s) {
    const QString model = w.dataFile("Stat.xlsx");
    XlsxTemplate x;
    if (!x.openTemplate(model, w.tempFolder))
        throw XlsxError(QString("\rNu gasesc modelul %1!").arg(QFileInfo(model).fileName()));
    const auto markers = statementMarkers(settings, s.period);
    // A sealed month's statement ends with the seal's first digits, under the signatures.
    const QString sealLine = seal::printedSealLine(settings, monthKey);
    // The first sheet lists every application of the selection; the other two are the
    // same rows, in the same order, with an aid (TOTAL > 0) or with a supplement (SUMAL
    // + SUMAG + SUMAT + SUMAE > 0). One reading of the month makes all three; a value
    // that is not a number (which only the SQL comparison would judge) sends the two
    // sheets back to their own queries.
    std::shared_ptr<xlsx::RowSpool> spools[3];
    for (auto& sp : spools) sp = std::make_shared<xlsx::RowSpool>(w.tempFolder);
    bool split = true;
    {
        const SheetQuery q = sheetQuery(w, monthKey, s, 1);
        int total = -1, supplements[4] = {-1, -1, -1, -1};
        db.forEach(q.sql, q.params, [&](const QStringList& cols, const QVariantList& r) {
            spools[0]->append(cols, r);
            if (!split) return true;
            if (total < 0) {
                total = int(cols.indexOf("TOTAL"));
                const char* names[] = {"SUMAL", "SUMAG", "SUMAT", "SUMAE"};
                for (int k = 0; k < 4; ++k) supplements[k] = int(cols.indexOf(names[k]));
                split = total >= 0 && *std::min_element(supplements, supplements + 4) >= 0;
                if (!split) return true;
            }
            double t = 0, sum = 0;
            bool tNull = false;
            split = statementNumber(r.value(total), t, tNull);
            for (int k = 0; k < 4 && split; ++k) {
                double x = 0;
                bool isNull = false;
                split = statementNumber(r.value(supplements[k]), x, isNull);
                sum += x;
            }
            if (!split) return true;
            if (!tNull && t > 0) spools[1]->append(cols, r);
            if (sum > 0) spools[2]->append(cols, r);
            return true;
        });
    }
    const int listed = int(spools[0]->count());  // the applications of the first sheet, which holds them all
    for (int sheet = 1; sheet <= 3; ++sheet) {
        x.selectSheet(sheet);
        for (const auto& [marker, value] : markers) x.replaceMarker(marker, value);
        std::shared_ptr<xlsx::RowSpool> rows = spools[sheet - 1];
        if (sheet > 1 && !split) {
            const SheetQuery q = sheetQuery(w, monthKey, s, sheet);
            rows = std::make_shared<xlsx::RowSpool>(w.tempFolder);
            db.forEach(q.sql, q.params, [&](const QStringList& cols, const QVariantList& r) {
                rows->append(cols, r);
                return true;
            });
        }
        XlsxTemplate::FillOptions opt;
        opt.dateColumns = {"DATADISP"};
        // The seal goes under the model's signatures before the fill, which moves it down
        // with them; a cell written after the fill would hold the whole list in memory.
        if (!sealLine.isEmpty() && hasMarkerRow(x)) x.setCell(lastUsedRow(x, 1) + 2, 1, sealLine);
        // The rows wait on disk until the workbook is written, one at a time.
        x.fillRows(std::shared_ptr<const xlsx::RowSpool>(rows), opt);
    }
    x.selectSheet(1);
    const QString made = x.finishWorkbook();
    AddExportLog(db, w, "Situatie plati", MonthText(monthKey), listed, "cereri", made);
    return made;
}

}  // namespace focuvia::statement
