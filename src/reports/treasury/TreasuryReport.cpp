/*
 * Takes the month's approved wood supplement rows from the database into a DBF payment file, then
 * reads that DBF back through SQL to fill annex 2, annex 3 and the text summary. The payment file
 * is therefore the common source of the counts and sums, and has to be complete before the rest
 * starts. The folder step comes first: it yields an existing folder or nothing, and the build
 * takes that folder as given. Institution settings supply the file name and the headings. A failed
 * step throws, so the log entry and the opening of the folder are reached only after the four
 * outputs are written.
 */
#include "reports/treasury/TreasuryReport.h"

#include "core/Cp1250.h"
#include "core/Helpers.h"
#include "documents/rtf/RTFReplace.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "storage/ChangeLog.h"
#include "storage/Queries.h"
#include "storage/dbf/DbfTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace focuvia::treasury {

namespace {

// A template file that is not a workbook (the payment file, the RTF annex) copied to dest.
void copyTemplate(const agency::TemplateSource& src, const QString& fileName, const QString& dest) {
    // An empty template folder selects the templates built into the program's resources.
    const QString source = (src.folder.isEmpty() ? QString(":/files/templates") : src.folder) + "/" + fileName;
    // An earlier file must go first, because NewOnly below refuses to open a name that exists.
    if (QFileInfo::exists(dest)) QFile::remove(dest);
    // Written as a new file rather than copied, so it gets the folder's usual mode (0644
    // under the usual umask) like every other output, not the read-only resource's.
    QFile in(source), out(dest);
    // The order of the tests matters: the destination is created only once the source is open, so
    // a missing template leaves no empty file behind.
    const bool ok = !dest.isEmpty() && in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    const QByteArray bytes = ok ? in.readAll() : QByteArray();
    // flush() pushes Qt's buffer out here, so that a full disk is noticed now and not when the
    // file object goes away. The partial file is removed only when both files were open, that is,
    // when this call created it.
    if (!ok || out.write(bytes) != bytes.size() || !out.flush()) {
        out.close();
        if (ok) QFile::remove(dest);
        throw XlsxError("\rNu pot scrie sablonul " + fileName + " (" + source + ")!");
    }
}

// The last argument forbids cutting: text longer than the width keeps its digits and widens the
// line. "1500.00" in width 15 gets 8 blanks before it.
QString rightAligned(const QString& text, int width) { return text.rightJustified(width, ' ', false); }

// The UAT prefix of the institution settings ("U.A.T." when none is stored).
QString uatPrefix(const Settings& s) {
    const QString u = s.read("SETARI", "UAT").trimmed();
    return u.isEmpty() ? QString("U.A.T.") : u;
}

// Looks for office lock files such as ".~lock.name.xlsx#" at any depth. Their names start with a
// dot, hence the Hidden filter; one match is enough, and a folder that does not exist gives false.
bool holdsOpenFile(const QString& folder) {
    QDirIterator it(folder, {".~lock.*#"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext();
}

}  // namespace

// At most one zero is added, so a blank county code becomes "0". The summary takes its own name
// from this one, which keeps the two files recognisable as a pair.
QString paymentFileName(const QString& countyCode, const QString& fiscalCode, const QDate& transfer) {
    QString cj = countyCode.trimmed();
    if (cj.size() < 2) cj = "0" + cj;
    return cj + fiscalCode.trimmed() + "_" + transfer.toString("dd-MM-yyyy") + ".dbf";
}

// Callers read the amount under the alias CUANTUM, which here stands for SUMAL. The month check
// uses this same query for its treasury total, so a changed condition changes that comparison too.
statement::SheetQuery selectionQuery(const Workplace& w, int monthKey, const statement::Selection& s) {
    statement::SheetQuery q;
    QStringList lines = {"SELECT SUBSEMN, CNP, " + zeroIfBlank("NR_MEMBRI") + " AS NRPERS, SUMAL AS CUANTUM, L416",
                         "FROM " + Database::table(w.table("Cereri")), "WHERE LUNACRT = ?", "AND STATUT = 'APROBAT'",
                         "AND SUMAL > 0"};
    q.params << monthKey;
    // Comes after the month, whose "?" is the first in the text, and before ORDER BY, which has to
    // close the statement.
    statement::appendSelectionConditions(s, lines, q.params);
    lines << "ORDER BY SUBSEMN";
    q.sql = lines.join('\n');
    return q;
}

// Replacing means deleting the old folder and making an empty one, so files of an earlier run do
// not mix with the new ones. Any answer but Da returns before something is deleted.
std::optional<QString> prepareFolder(Operator& op, const QString& chosen) {
    const QString folder = QDir(chosen).filePath(kFolder);
    if (QFileInfo::exists(folder)) {
        if (op.message(kTitle, "\rDirectorul " + folder + " exista!\rIl inlocuim?", BtnDa | BtnNu, KindWarning) !=
            ResultDa)
            return std::nullopt;
    }
    // A file of the folder open in an office program (its lock file beside it) keeps the
    // folder: deleting it under the program would lose the operator's view of it.
    if (!holdsOpenFile(folder)) DeleteFolder(folder);
    // Both the locked folder, which was left alone, and a deletion that did not succeed end up
    // here, since the test is whether the folder is still there.
    if (QFileInfo::exists(folder)) {
        op.message(kTitle,
                   "\rDirectorul " + folder +
                       " este in utilizare!\rInchideti fisierele deschise sau stergeti-l manual si reinncercati!",
                   BtnOK, KindError);
        return std::nullopt;
    }
    if (!QDir().mkpath(folder)) {
        op.message(kTitle, "\rNu pot crea directorul " + folder + "!", BtnOK, KindError);
        return std::nullopt;
    }
    return folder;
}

// The aid line and the total line share their columns: " 074" plus 12 and " Total:" plus 9 both
// end the count at column 16, and 15 more end the sum at column 31.
QStringList summaryLines(const Settings& settings, const QDate& transfer, int count, double sum) {
    const agency::Institution inst = agency::Institution::read(settings);
    // The bani are dropped from the sum as a whole, not from each record: 1234.75 is printed as
    // 1234.00.
    const QString total = QString::number(std::floor(sum), 'f', 2);
    const QString rule(70, '_');
    const QString n = QString::number(count);
    return {" " + inst.codjud + " " + inst.sirues + "    " + inst.tiploc + " " + inst.primaria.toUpper(),
            " Data Trezor:  " + transfer.toString("dd-MM-yyyy"),
            " ",
            " ",
            "   Cod      Nr      Suma totala",
            " Ajutor  titulari    / ajutor          Denumire ajutor",
            rule,
            " 074" + rightAligned(n, 12) + rightAligned(total, 15) + "   -" + kSuplim + " " + kSuplim2,
            rule,
            " Total:" + rightAligned(n, 9) + rightAligned(total, 15)};
}

Result buildTreasuryPackage(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                            const Input& in) {
    Result res;
    const agency::Institution inst = agency::Institution::read(settings);
    // Stored before the first output, so the date is remembered even if a later step throws.
    settings.write("CONST", "DATAV", in.transfer.toString("dd.MM.yyyy"));
    const QDir out(in.reportFolder);
    const QString name = paymentFileName(inst.codjud, inst.sirues, in.transfer);
    res.paymentFile = out.filePath(name);

    // 1. The payment file: the empty template and one record per selected row.
    copyTemplate(in.templates, "MODELTRZ.dbf", res.paymentFile);
    op.setProgressText("Creez DBF-ul...");
    op.setProgressPosition(0);
    op.progressShow();
    const statement::SheetQuery q = selectionQuery(w, in.monthKey, in.selection);
    const ResultSet rows = db.query(q.sql, q.params);
    // One step for each 50 rows: 120 rows give a maximum of 2, reached at rows 50 and 100.
    op.setProgressMaximum(rows.rowCount() / 50);
    {
        // The inner block ends the table object's life before the SQL queries below open the same
        // file.
        dbf::DbfTable t(res.paymentFile);
        t.begin();
        for (int r = 0; r < rows.rowCount(); ++r) {
            if ((r + 1) % 50 == 0) op.progressStep();
            t.append();
            t.setValue("CODJUD", inst.codjud);
            t.setValue("CODFISC", inst.sirues);
            t.setValue("CNP", rows.text(r, "CNP"));
            // The annexes and the summary select their records by this code, so it must stay the
            // same constant as in their conditions.
            t.setValue("CODAJUT", QString(kAidCode));
            t.setValue("NUMEPREN", rows.text(r, "SUBSEMN"));
            t.setValue("NRPERS", rows.value(r, "NRPERS"));
            t.setValue("SUMA", rows.value(r, "CUANTUM"));
            t.setValue("DTPLATCRT", in.transfer);
            t.setValue("DATA_PREL", in.transfer);
            t.post();
        }
        t.commit();
    }
    op.progressHide();
    db.reset();  // the payment file was written beside the layer
    const QString pay = Database::table(res.paymentFile);

    // 2. Annex 2: the titulars of the payment file.
    {
        XlsxTemplate x;
        const QString copy = in.templates.extract(w, "TREZANX2", "Anx2");
        if (!x.openTemplate(copy, w.tempFolder)) throw XlsxError("\rNu gasesc sablonul " + copy + "!");
        const ResultSet list = db.query(QStringList{"SELECT NUMEPREN, NRPERS, CNP, SUMA", "FROM " + pay,
                                                    "WHERE CODAJUT = ?", "ORDER BY NUMEPREN"},
                                        {QString(kAidCode)});
        x.replaceMarker("#JUDETUL", "JUDETUL: " + inst.codjud + "  JUDETUL " + inst.judet);
        x.replaceMarker("#UAT", inst.sirues + "  " + uatPrefix(settings) + "  " + inst.primaria.toUpper());
        x.replaceMarker("[SITUATIA]", QString("SITUATIA ") + kSuplim + " " + kSuplim2);
        x.replaceMarker("[PRIMAR]", inst.primar);
        // The number of records, one for each titular, not the sum of the NRPERS column.
        x.replaceMarker("[NRPERS]", qint64(list.rowCount()));
        x.replaceMarker("[DATA]", "in ziua " + in.transfer.toString("dd") + " luna " + in.transfer.toString("MM") +
                                      " anul " + in.transfer.toString("yyyy"));
        x.fillRows(list);
        res.annex2 = out.filePath("Anexa2_Supliment_Lemne.xlsx");
        const QString made = x.finishWorkbook();
        if (!MoveFileByCopy(made, res.annex2)) throw XlsxError("\rNu pot scrie fisierul " + res.annex2 + "!");
    }

    // 3. Annex 3: every record is paid by CEC; each amount counts in whole lei.
    {
        const ResultSet paid =
            db.query(QStringList{"SELECT CNP, SUMA", "FROM " + pay, "WHERE CODAJUT = ?"}, {QString(kAidCode)});
        const qint64 nr1 = paid.rowCount();
        qint64 suma1 = 0;
        // Each amount is rounded before it is added: 100.50 and 200.50 give 101 + 201 = 302, where
        // rounding their sum would give 301.
        for (int r = 0; r < paid.rowCount(); ++r) suma1 += RoundHalfUp(paid.number(r, "SUMA"));
        // The second payment method stays at zero, so the totals [NR] and [SUMA] equal the first
        // one.
        const qint64 nr2 = 0, suma2 = 0;
        const QString model = TempFileName(w, "Anx3", ".rtf");
        // Gives the RTF filler an ordinary file to read, even when the template is a built-in
        // resource.
        copyTemplate(in.templates, "TREZANX3.rtf", model);
        TRTFReplace rtf;
        rtf.RTFSursa = model;
        rtf.RTFDest = out.filePath("Anexa3_Supliment_Lemne.rtf");
        if (!rtf.BeginDoc()) throw RtfError("\rNu pot scrie fisierul " + rtf.RTFDest + "!");
        rtf.AddPair("[CODJUD]", inst.codjud);
        rtf.AddPair("[DENUMJUD]", inst.judet);
        rtf.AddPair("[CODUNIT]", inst.sirues);
        rtf.AddPair("[DENUMUNIT]", uatPrefix(settings) + " " + inst.primaria);
        rtf.AddPair("[CODAJUTOR]", kAidCode);
        // Skips the six characters "074 - ", because the code has its own marker above.
        rtf.AddPair("[DENUMIREAJUTOR]", QString(kSuplim).mid(6) + " " + kSuplim2);
        rtf.AddPair("[Primar]", inst.primar);
        rtf.AddPair("[NR1]", QString::number(nr1));
        rtf.AddPair("[SUMA1]", QString::number(suma1));
        rtf.AddPair("[NR2]", QString::number(nr2));
        rtf.AddPair("[SUMA2]", QString::number(suma2));
        rtf.AddPair("[NR]", QString::number(nr1 + nr2));
        rtf.AddPair("[SUMA]", QString::number(suma1 + suma2));
        rtf.AddPair("[DATA]", in.transfer.toString("dd.MM.yyyy"));
        rtf.WriteBody();
        rtf.FinishDoc();
        res.annex3 = rtf.RTFDest;
    }

    // 4. The plain-text summary.
    {
        const ResultSet t = db.query(QStringList{"SELECT COUNT(*) AS NR, SUM(SUMA) AS TSUMA, MAX(DTPLATCRT) AS DATA1",
                                                 "FROM " + pay, "WHERE CODAJUT = ?"},
                                     {QString(kAidCode)});
        res.count = int(t.integer(0, "NR"));
        res.total = t.number(0, "TSUMA");
        // For the payment file 0112345678_15-12-2023.dbf this is StatTo_0112345678_15-12-2023.txt.
        res.summary = out.filePath("StatTo_" + QFileInfo(name).completeBaseName() + ".txt");
        QByteArray bytes;
        // The text is encoded in Windows-1250 with CR LF after each line, the last included, and
        // the write is checked against the encoded byte count.
        for (const QString& line : summaryLines(settings, in.transfer, res.count, res.total))
            bytes += cp1250::encode(line) + "\r\n";
        QFile f(res.summary);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            throw XlsxError("\rNu pot scrie fisierul " + res.summary + "!");
    }
    AddExportLog(db, w, "Raport Trezorerie", MonthText(in.monthKey), res.count, "cereri", in.reportFolder);
    db.reset();
    op.openOnDesktop(in.reportFolder);
    return res;
}

}  // namespace focuvia::treasury
