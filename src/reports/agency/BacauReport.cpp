/*
 * Turns the working month's rows of the Cereri table into county annexes, each as a workbook
 * filled from a template and as a comma-separated text. buildBacauPackage queries once per annex
 * and gives the same ResultSet to the template, to writeCsv and to the set of titulars counted for
 * the change log. Anexa 3 has its own block; the others come from a table of selects, conditions
 * and columns that one loop walks. Two months are in play: monthKey and monthText choose the rows
 * and fill the markers, while chosenMonth and chosenYear go into file and folder names.
 */
#include "reports/agency/BacauReport.h"

#include "core/Cp1250.h"
#include "core/Helpers.h"
#include "reports/agency/AnpisExport.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "storage/ChangeLog.h"
#include "storage/Queries.h"

#include <QDir>
#include <QSet>
#include <QSaveFile>

namespace focuvia::agency {

// Letters with diacritics are dropped, not turned into their base letter: "Bacău" gives "BACU".
QString bacauLocality(const QString& locality) {
    QString out;
    for (QChar c : locality.toUpper())
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') out += c;
    return out;
}

QString bacauBaseName(int annex, const QString& locality, int month, int year) {
    return QString("ANEXA_%1_%2_%3_%4").arg(annex).arg(bacauLocality(locality), MonthName(month).toUpper()).arg(year);
}

// The text files use no quoting: a comma or line break inside a value becomes a blank here, so it
// cannot split a column or a row. The "." stays for decimals and dates.
QString bacauCsvValue(const QString& value) {
    QString s = value.toUpper();
    for (QChar& c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.')) c = ' ';
    return CleanText(s);
}

namespace {

// A number of the annexes: a blank one is written as 0, as in a table of this program.
QString number(const char* column) { return zeroIfBlank(column) + " AS " + column; }

// Null gives an empty field. Doubles take the form of anpisNumber, whose "." survives
// bacauCsvValue; other types keep Qt's own text.
QString valueText(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return anpisNumber(v.toDouble());
    return v.toString();
}

// Column names, the numbers 1..n, then the rows: position and the cleaned values.
void writeCsv(const QString& path, const QString& header, const ResultSet& rs, const QStringList& columns,
              const std::function<QString(int row, const QString& column)>& special = {}) {
    QStringList lines{header};
    QStringList numbers;
    // One number more than there are columns, because the row's position leads each line: 7
    // columns give 1 to 8.
    for (int i = 1; i <= columns.size() + 1; ++i) numbers << QString::number(i);
    lines << numbers.join(',');
    for (int r = 0; r < rs.rowCount(); ++r) {
        QStringList values{QString::number(r + 1)};
        for (const QString& c : columns) {
            // A column name starting with "=" is not read from the result set but computed by the
            // callback, as "=LEVEL" of Anexa 3.
            const QString raw = special && c.startsWith('=') ? special(r, c) : valueText(rs.value(r, c));
            values << bacauCsvValue(raw);
        }
        lines << values.join(',');
    }
    // QSaveFile replaces the target at commit, so a failed write leaves an earlier file of that
    // name as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw StorageError("\rNu pot scrie fisierul " + path + "!");
    f.write(cp1250::encode(lines.join("\r\n") + "\r\n"));
    if (!f.commit()) throw StorageError("\rNu pot scrie fisierul " + path + "!");
}

}  // namespace

// Each annex is on disk before the next one starts, so an exception midway leaves the earlier
// files in place.
BacauResult buildBacauPackage(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                              const BacauInput& in) {
    BacauResult result;
    const Institution inst = Institution::read(settings);
    const QString M = MonthName(in.chosenMonth).toUpper();
    result.textFolder = QDir(in.reportFolder)
                            .filePath(safeFileName(inst.primaria + " AJUTOARE INCALZIRE " + M + " " +
                                                   QString::number(in.chosenYear)));
    QDir().mkpath(result.textFolder);
    const QDir out(in.reportFolder), text(result.textFolder);
    const QString cereri = Database::table(w.table("Cereri"));
    const QString disp = dispositionExpression();
    // Cut by position from "01.2024": "01" and "2024". Another layout of monthText would put wrong
    // text in the markers.
    const QString luna = in.monthText.left(2), anul = in.monthText.mid(3, 4);
    auto base = [&](int n) { return bacauBaseName(n, inst.primaria, in.chosenMonth, in.chosenYear); };
    // Shared last step of the workbooks: the result is copied under its annex name and recorded,
    // ahead of the text file of the same annex.
    auto finish = [&](XlsxTemplate& x, int n) {
        const QString dest = out.filePath(base(n) + ".xlsx");
        copyResult(x.finishWorkbook(), dest);
        result.files << dest;
    };

    // The titulars the package lists (name and code lead every list), for the change log.
    QSet<QPair<QString, QString>> listed;
    // Reads columns 0 and 1 by position, so a select added here must begin with the titular and
    // the code. A person found in several annexes counts once.
    auto note = [&](const ResultSet& rs) {
        for (const auto& r : rs.rows()) listed.insert({r.at(0).toString(), r.at(1).toString()});
    };
    op.setProgressText("Fac Anexa 3...");
    op.setProgressMaximum(8);
    op.progressShow();

    // Anexa 3, always.
    {
        XlsxTemplate x;
        // Without this template the run stops, unlike the other annexes, which are skipped with a
        // warning.
        if (!x.openTemplate(in.templates.extract(w, "ANEXA3BC", "Anexa3BC"), w.tempFolder))
            throw XlsxError("\rNu gasesc sablonul ANEXA3BC!");
        x.setZeroValue(0);
        x.replaceMarker("[JUDET]", inst.judet);
        x.replaceMarker("[UAT]", inst.primaria);
        x.replaceMarker("[CIF]", inst.sirues);
        x.replaceMarker("[PRIMAR]", inst.primar);
        x.replaceMarker("[LUNA]", luna);
        x.replaceMarker("[ANUL]", anul);
        // A null STATUT fails both comparisons, so such a row is left out as well.
        ResultSet rs = db.query(QStringList{
            "SELECT SUBSEMN, CNP, LOCALIT || ' ' || ADRESA AS ADRESA, " + disp + " AS NR_DISP, " +
                number("NR_MEMBRI") + ", " + number("VENITM") + ", CODCLE, PODE, " + number("CUANTUM"),
            "FROM " + cereri, "WHERE STATUT <> 'RESPINS' AND STATUT <> 'INCETAT' AND TOTAL > 0",
            "AND LUNACRT = ?", "ORDER BY SUBSEMN"}, {in.monthKey});
        x.fillRows(rs);
        finish(x, 3);
        note(rs);
        const QString csv = text.filePath(base(3) + ".csv");
        writeCsv(csv,
                 "Nr,Titular,CNP,Adresa,Cod_furnizor_client,CLC,Nr_membrii,Venit_lunar_membru,DISPOZITIE,"
                 "Nivel _compensare,Cuantum_luna",
                 rs, {"SUBSEMN", "CNP", "ADRESA", "CODCLE", "PODE", "NR_MEMBRI", "VENITM", "NR_DISP", "=LEVEL", "CUANTUM"},
                 [&](int r, const QString&) {
                     // The level is the rounded CUANTUM as a percentage of 500, with two decimals:
                     // 350 gives "70.00".
                     return QString::number(double(RoundHalfUp(rs.number(r, "CUANTUM"))) / 500.0 * 100.0, 'f', 2);
                 });
        result.files << csv;
    }

    // One row of the table below. The header has one name more than columns, for the position, and
    // both must keep the same order. The text file picks values by name, so the order of the
    // select may differ.
    struct Annex {
        int n;
        QString select;
        QString condition;
        QString header;
        QStringList columns;
        bool firstSheetOnly;
    };
    const QString sel = "SELECT SUBSEMN AS TITULAR, CNP, LOCALIT || ' ' || ADRESA AS ADRESA, ";
    // The parentheses matter: AND binds tighter than OR, so without them approved rows would pass
    // whatever their amount, and modified rows whatever their month.
    const QString eligible = "AND (STATUT = 'APROBAT' OR STATUT = 'MODIFICAT') AND ";
    const QString members = number("NR_MEMBRI"), income = number("VENITM");
    // Anexa 14 only shuts out RESPINS and INCETAT, so other statuses pass; 15, 16 and 17 ask for
    // APROBAT or MODIFICAT. Each annex also needs its own amount above zero.
    const Annex annexes[] = {
        {14, sel + disp + " AS NR_DISP, " + income + ", CODCLT, " + number("SUMAT"), "AND STATUT <> 'RESPINS' AND STATUT <> 'INCETAT' AND SUMAT > 0",
         "Nr,Titular,CNP,Adresa,Cod_furnizor_client,Venit_lunar_membru,Cuantum_max_luna,DISPOZITIE",
         {"TITULAR", "CNP", "ADRESA", "CODCLT", "VENITM", "SUMAT", "NR_DISP"}, false},
        {15, sel + "CODCLG, PODG, " + members + ", " + income + ", " + disp + " AS NR_DISP, " + number("SUMAG"), eligible + "SUMAG > 0",
         "Nr,Titular,CNP,Adresa,Cod_furnizor_client,CLC,Nr_membrii,Venit_lunar_membru,DISPOZITIE,Cuantum_max_luna",
         {"TITULAR", "CNP", "ADRESA", "CODCLG", "PODG", "NR_MEMBRI", "VENITM", "NR_DISP", "SUMAG"}, true},
        {16, sel + disp + " AS NR_DISP, " + members + ", " + income + ", CODCLE, PODE, " + number("SUMAE"), eligible + "SUMAE > 0",
         "Nr,Titular,CNP,Adresa,Cod_furnizor_client,POD,Nr_membrii,Venit_lunar_membru,Dispozitie,Cuantum_max_luna",
         {"TITULAR", "CNP", "ADRESA", "CODCLE", "PODE", "NR_MEMBRI", "VENITM", "NR_DISP", "SUMAE"}, true},
        {17, sel + disp + " AS NR_DISP, " + members + ", " + income + ", " + number("SUMAL"), eligible + "SUMAL > 0",
         "Nr,Titular,CNP,Adresa,Dispozitie,Nr_membrii,Venit_lunar_membru,Cuantum_luna",
         {"TITULAR", "CNP", "ADRESA", "NR_DISP", "NR_MEMBRI", "VENITM", "SUMAL"}, false},
    };
    for (const Annex& a : annexes) {
        op.setProgressText(QString(" Generez Anexa %1...").arg(a.n));
        if (a.n != 14) op.progressStep();
        // The condition is appended after the month test, so it has to begin with AND.
        ResultSet rs = db.query(QStringList{a.select, "FROM " + cereri, "WHERE LUNACRT = ?", a.condition,
                                            "ORDER BY TITULAR"}, {in.monthKey});
        // An annex without rows leaves no file, while Anexa 3 is written even when empty.
        if (rs.isEmpty()) continue;
        const QString modelName = QString("Anexa%1.xlsx").arg(a.n);
        XlsxTemplate x;
        // A missing template costs this annex its text file too, and its titulars are not counted
        // unless another annex lists them.
        if (!x.openTemplate(w.dataFile(modelName), w.tempFolder)) {
            op.message("Raport AJPIS",
                       QString("\rLipseste modelul %1 din directorul de date!\rAnexa %2 nu a fost facuta.")
                           .arg(modelName).arg(a.n),
                       BtnOK, KindWarning);
            continue;
        }
        x.setZeroValue(0);
        if (a.firstSheetOnly) x.removeSheetsAfterFirst();
        x.replaceMarker("[JUDET]", inst.codjud + "   " + inst.judet);
        x.replaceMarker("[LOCALIT]", inst.primaria);
        x.replaceMarker("[PRIMAR]", inst.primar);
        x.replaceMarker("[LUNA]", luna);
        x.replaceMarker("[ANUL]", anul);
        x.fillRows(rs);
        finish(x, a.n);
        const QString csv = text.filePath(base(a.n) + ".csv");
        writeCsv(csv, a.header, rs, a.columns);
        result.files << csv;
        note(rs);
    }
    // Counts distinct name and code pairs over the annexes made, not rows: a titular in Anexa 3
    // and 16 adds 1.
    AddExportLog(db, w, "Raport AJPIS Bacau", in.monthText, listed.size(), "persoane", in.reportFolder);
    op.progressHide();
    op.openOnDesktop(in.reportFolder);
    return result;
}

}  // namespace focuvia::agency
