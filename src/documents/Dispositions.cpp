// Separate and single dispositions.
#include "documents/Dispositions.h"

#include "core/DesktopDocument.h"
#include "core/Helpers.h"
#include "core/Operator.h"
#include "core/Settings.h"
#include "documents/DocumentValues.h"
#include "documents/rtf/RTFReplace.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "storage/ChangeLog.h"
#include "storage/Queries.h"
#include "storage/sql/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace focuvia::docs {

// Turns the applications of one month into dispositions, either one RTF page per application or
// one workbook with two annexes for a single number. For the separate listing the kind decides
// both the status searched in the table and the model filled, and each row becomes placeholder
// pairs that go into one copy of the model's body. The single listing runs its queries first, then
// fills three sheets from them. Both report a problem through the operator and return an empty
// path, and both log the export once the document is finished. The input checks stand apart:
// neither listing calls them, so the caller runs them before.
QString dispositionStatus(DispositionKind kind) {
    switch (kind) {
    case DispositionKind::Stabilire: return "APROBAT";
    case DispositionKind::Modificare: return "MODIFICAT";
    case DispositionKind::Incetare: return "INCETAT";
    case DispositionKind::Respingere: return "RESPINS";
    }
    return {};
}

// The four-character extension matters: parseDispositionKind cuts it off to compare the bare model
// name, so a model with a longer extension would no longer be recognised that way. A value outside
// the enum gives an empty name.
QString dispositionModel(DispositionKind kind) {
    switch (kind) {
    case DispositionKind::Stabilire: return "Stabilire.rtf";
    case DispositionKind::Modificare: return "Modificare.rtf";
    case DispositionKind::Incetare: return "Incetare.rtf";
    case DispositionKind::Respingere: return "Respingere.rtf";
    }
    return {};
}

// Tries the kinds in turn against three spellings, so "respins", "Respingere.rtf" and "RESPINGERE"
// all give Respingere. When nothing matches, kind keeps the value it had.
bool parseDispositionKind(const QString& text, DispositionKind& kind) {
    for (auto k : {DispositionKind::Stabilire, DispositionKind::Modificare, DispositionKind::Incetare,
                   DispositionKind::Respingere}) {
        const QString model = dispositionModel(k);
        // Case is ignored but blanks are not: the text must come in already trimmed.
        if (text.compare(dispositionStatus(k), Qt::CaseInsensitive) == 0 ||
            text.compare(model, Qt::CaseInsensitive) == 0 ||
            text.compare(model.chopped(4), Qt::CaseInsensitive) == 0) {
            kind = k;
            return true;
        }
    }
    return false;
}

// Equal bounds pass, so 7 - 7 lists one number and 0 - 0 reaches the listing, where it has its own
// meaning. Bounds of 9 and 3 are refused.
std::optional<FieldProblem> checkSeparate(const SeparateInput& in) {
    if (in.disp1 < in.disp0) return FieldProblem{"Intervalul ales este incorect!", "Disp0"};
    return std::nullopt;
}

// Goes to day 1 before adding the month, and addMonths carries the year: 31 January gives 1
// February, and 15 December 2024 gives 1 January 2025.
QDate firstOfNextMonth(const QDate& today) { return QDate(today.year(), today.month(), 1).addMonths(1); }

QString listSeparateDispositions(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                                 const aid::BracketTable& brackets, int monthKey, DispositionKind kind,
                                 const SeparateInput& in, const ListingOptions& options) {
    const QString cereri = Database::table(w.table("Cereri"));
    QStringList sql{QString("SELECT ") + kDispositionColumns + " FROM " + cereri};
    QVariantList params;
    // Having no number can be stored as an empty text, a 0 or NULL, so all three are asked for. No
    // parameters are bound in this branch.
    if (in.disp0 == 0 && in.disp1 == 0) {
        sql << "WHERE (NR_DISP='' OR NR_DISP='0' OR NR_DISP IS NULL)";
    } else {
        // The numbers are compared as numbers, since as text '10' comes before '9' and a range of
        // 9 - 10 would find nothing.
        sql << "WHERE CAST(NR_DISP AS FLOAT)>=?" << "AND CAST(NR_DISP AS FLOAT)<=?";
        params << in.disp0 << in.disp1;
    }
    sql << "AND LUNACRT=?" << "AND STATUT=?" << "ORDER BY NR_DISP";
    // The values are bound by position: the two bounds first, when there are any, then the month
    // and the status, in the order of the question marks above.
    params << monthKey << dispositionStatus(kind);
    const KeptRows rows = db.keep(sql.join("\n"), params);

    TRTFReplace rtf;
    rtf.RTFSursa = w.dataFile(dispositionModel(kind));
    // Without a fixed output the document gets a name in the temporary folder, which is created
    // first because it may not exist yet.
    if (options.output.isEmpty()) {
        QDir().mkpath(w.tempFolder);
        rtf.PickDest(w.tempFolder + "/Dispozitie");
    } else {
        rtf.RTFDest = options.output;
    }
    // Tested before BeginStream, so a range with no applications ends with its message before the
    // document is begun.
    if (rows.isEmpty()) {
        op.message("Listare dispozitii",
                   "\rNu exista nici un numar de dipozitie in intervalul " + QString::number(in.disp0) + " - " +
                       QString::number(in.disp1) + " !",
                   BtnOK, KindError);
        return {};
    }
    // A missing model gets its own test, so that the message names the file instead of blaming the
    // disk.
    if (!QFileInfo(rtf.RTFSursa).isFile()) {
        op.message("Listare Dispozitii", "\rNu exista modelul " + rtf.RTFSursa + "!", BtnOK, KindError);
        return {};
    }
    if (!rtf.BeginStream()) {
        op.message("Listare Dispozitii", "\rNu pot scrie pe harddisk!", BtnOK, KindError);
        return {};
    }
    const Institution inst = Institution::load(settings);
    // Column positions are looked up once for the whole result and reused for each row; they hold
    // only for this result.
    const DispositionColumns columns(rows);
    // The calculation sheet of each application is written out only for a model that shows
    // it, or where another value brings the placeholder in.
    const bool showsCalculation = rtf.BodyHolds("[CALCUL]");
    for (int r = 0; r < rows.rowCount(); ++r) {
        Pairs pairs = dispositionPairs(rows, r, columns, inst, in.dataA, brackets, showsCalculation);
        // With the flag false, [CALCUL] comes back empty. A value such as the reason text may
        // itself contain "[CALCUL]", so any value with a '[' makes the row's pairs be built again,
        // this time with the sheet. A bracket that means something else costs only the extra
        // computation.
        if (!showsCalculation &&
            std::any_of(pairs.begin(), pairs.end(), [](const auto& p) { return p.second.contains('['); }))
            pairs = dispositionPairs(rows, r, columns, inst, in.dataA, brackets, true);
        for (const auto& [ph, value] : pairs) rtf.AddPair(ph, value);
        rtf.WriteBody();
        // The break goes between bodies only: three applications get two breaks, and no empty page
        // follows the last.
        if (r + 1 < rows.rowCount()) rtf.AddPageBreak();
    }
    rtf.FinishDoc();
    // Logged after FinishDoc, so a listing that ended early with a message leaves no entry.
    AddExportLog(db, w, "Dispozitii " + dispositionStatus(kind), MonthText(monthKey), rows.rowCount(), "cereri",
                 rtf.RTFDest);
    if (options.open) rtf.OpenDoc(op, "Listare Dispozitii", w.tempFolder);
    return rtf.RTFDest;
}

std::optional<FieldProblem> checkSingle(const SingleInput& in) {
    bool ok = false;
    const double nr = in.nrDisp.trimmed().toDouble(&ok);
    // Blank text and "12a" fail the conversion. 0 converts but is refused too, as it stands for
    // applications without a number.
    if (!ok || nr < 1)
        return FieldProblem{"De emotie, ati uitat sa scrieti numarul de Dispozitie de listat!", "NrDisp"};
    return std::nullopt;
}

// Fills only the three texts; the number and the start date in the input stay as they were. The
// keys must stay the same as in saveSingleTexts, or saved texts would not come back.
void loadSingleTexts(const Settings& settings, SingleInput& in) {
    in.perioada = settings.read("DISPCUM", "PERIOADA");
    in.dataPlatii = settings.read("DISPCUM", "DATAP");
    in.tribunal = settings.read("DISPCUM", "TRIBUNAL");
}

void saveSingleTexts(const Settings& settings, const SingleInput& in) {
    settings.write("DISPCUM", "PERIOADA", in.perioada);
    settings.write("DISPCUM", "DATAP", in.dataPlatii);
    settings.write("DISPCUM", "TRIBUNAL", in.tribunal);
}

namespace {

// The NULL test is needed because in SQL NULL<>'X' is not true, and rows with a blank CUMODIF
// would drop out. The text starts with AND, so it has to follow a WHERE condition.
const char* const kApproved = "AND STATUT='APROBAT' AND (CUMODIF<>'X' OR CUMODIF IS NULL)";

// Approved applications with any supplement (annex 2 and the count of its families): a
// supplement left blank counts as 0, so SUMAL 20 with the other three blank has one.
QString withSupplement() {
    return "AND STATUT='APROBAT' AND " + zeroIfBlankSum({"SUMAL", "SUMAG", "SUMAE", "SUMAT"}) + ">0";
}

// The statement ends inside its WHERE clause, so callers can append further conditions and the
// order. TITULAR and CNP must stay the first two columns: the count of persons for the export log
// reads them by position.
QStringList annexSelect(const QString& cereri) {
    // COALESCE keeps the address when one half is NULL, since joining NULL with || would make the
    // whole text NULL.
    return {"SELECT SUBSEMN AS TITULAR, CNP, ('loc.'||COALESCE(LOCALIT,'')||', '||COALESCE(ADRESA,'')) AS ADRESA,"
            " NR_MEMBRI, CUANTUM, NR_LUNI,",
            "SUMAL, SUMAG, SUMAE, SUMAT, DATADISP, DATACERE", "FROM " + cereri,
            "WHERE CAST(NR_DISP AS FLOAT)=?", "AND LUNACRT=?"};
}

}  // namespace

QString listSingleDisposition(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                              int monthKey, const SingleInput& in, const ListingOptions& options) {
    const QString cereri = Database::table(w.table("Cereri"));
    const QString nrText = in.nrDisp.trimmed();
    const double nr = nrText.toDouble();
    // One list serves all five queries, so each must ask for the number first and the month
    // second.
    const QVariantList params{nr, monthKey};

    const ResultSet all = db.query(QStringList{"SELECT * FROM " + cereri, "WHERE CAST(NR_DISP AS FLOAT)=?",
                                               "AND LUNACRT=?", kApproved, "ORDER BY SUBSEMN"},
                                   params);
    if (all.isEmpty()) {
        op.message("Listare Dispozitie Unica", "\rNu exista Dipozitia Aprobata cu nr." + nrText + " !", BtnOK,
                   KindError);
        return {};
    }
    // Aggregates without GROUP BY return one row even when no application matches, with a count of
    // 0.
    const ResultSet figures = db.query(
        QStringList{"SELECT Count(*) AS NRX, MAX(NR_CERE) AS NR0, MIN(" + zeroIfBlank("NR_CERE") + ") AS NR1,"
                    " MAX(NR_LUNI) AS NRLUNI",
                    "FROM " + cereri, "WHERE CAST(NR_DISP AS FLOAT)=?", "AND LUNACRT=?", kApproved,
                    "AND CUAJUT='X'"},
        params);
    const QVariant withSupplements = db.scalar(
        QStringList{"SELECT Count(*) AS NRX", "FROM " + cereri, "WHERE CAST(NR_DISP AS FLOAT)=?", "AND LUNACRT=?",
                    withSupplement()}
            .join('\n'),
        params);
    QStringList annex1Sql = annexSelect(cereri);
    annex1Sql << kApproved << "AND CUAJUT='X'" << "ORDER BY TITULAR";
    const ResultSet annex1 = db.query(annex1Sql, params);
    QStringList annex2Sql = annexSelect(cereri);
    annex2Sql << withSupplement() << "ORDER BY TITULAR";
    const ResultSet annex2 = db.query(annex2Sql, params);

    const QString model = w.dataFile("StabilireU.xlsx");
    XlsxTemplate x;
    if (!x.openTemplate(model, w.tempFolder)) {
        op.message("Listare Dispozitie Unica", "\rNu exista modelul " + model + "!", BtnOK, KindError);
        return {};
    }
    const Institution inst = Institution::load(settings);
    // A disposition whose approved applications have supplements only has no annex 1:
    // its date and month come from the first of its applications.
    const ResultSet& firstSource = annex1.isEmpty() ? all : annex1;
    const QString dispData = dateText(firstSource.value(0, "DATADISP"));
    const QDate dataCere = QDate::fromString(firstSource.text(0, "DATACERE"), Qt::ISODate);
    auto figure = [&](const char* column) {
        return figures.isEmpty() ? QString("0") : wholeNumber(figures.number(0, column));
    };
    auto text = [](const QString& s) { return QVariant(s); };

    x.selectSheet(1);
    x.replaceMarker("[JUDET]", text(inst.judet));
    x.replaceMarker("[PRIMAR]", text(inst.primar));
    x.replaceMarker("[SECRETAR]", text(inst.viceprimar));
    x.replaceMarker("[TIPLOC]", text(localityType(inst.tiploc)));
    // "Primarul oraşului ...": the genitive article, as in the RTF models.
    x.replaceMarker("[LOCART]", text(localityArticle(inst.tiploc)));
    x.replaceMarker("[LOC]", text(inst.primaria));
    x.replaceMarker("[DISPNR]", text(nrText));
    x.replaceMarker("[DISPDATA]", text(dispData));
    x.replaceMarker("[ANUL]", text(dataCere.isValid() ? QString::number(dataCere.year()) : QString()));
    x.replaceMarker("[LUNA]", text(dataCere.isValid() ? MonthName(dataCere.month()) : QString()));
    x.replaceMarker("[NR0]", text(figure("NR0")));
    x.replaceMarker("[NR1]", text(figure("NR1")));
    x.replaceMarker("[NRLUNI]", text(figure("NRLUNI")));
    x.replaceMarker("[NRSUP]", text(QString::number(withSupplements.toLongLong())));
    x.replaceMarker("[NRCERERI]", text(figure("NRX")));
    x.replaceMarker("[DATASTART]", text(in.data0.toString("dd.MM.yyyy")));
    x.replaceMarker("[PERIOADA]", text(in.perioada));
    // Annex 1 and the figures query use the same conditions, so [NRAPROB] and [NRCERERI] show the
    // same count.
    x.replaceMarker("[NRAPROB]", text(QString::number(annex1.rowCount())));
    x.replaceMarker("[DATAPLATII]", text(in.dataPlatii));
    x.replaceMarker("[TRIBUNAL]", text(in.tribunal));

    const XlsxTemplate::FillOptions dates{{"DATADISP", "DATACERE"}};
    // Markers are replaced on the selected sheet, so the number and date are given again for each
    // annex.
    x.selectSheet(2);
    x.replaceMarker("[DISPNR]", text(nrText));
    x.replaceMarker("[DISPDATA]", text(dispData));
    x.replaceMarker("[INTOCMIT]", text(inst.intocmit));
    x.fillRows(annex1, dates);

    x.selectSheet(3);
    x.replaceMarker("[DISPNR]", text(nrText));
    // Annex 2 may have no rows, and then there is no first row to take the date from.
    x.replaceMarker("[DISPDATA]", text(annex2.isEmpty() ? QString() : dateText(annex2.value(0, "DATADISP"))));
    x.replaceMarker("[INTOCMIT]", text(inst.intocmit));
    x.fillRows(annex2, dates);

    x.selectSheet(1);
    QString path = x.finishWorkbook();
    if (!options.output.isEmpty()) {
        // QFile::rename and QFile::copy refuse an existing target, so an earlier output is removed
        // first. It is gone even if the writing then fails.
        QFile::remove(options.output);
        if (!QFile::rename(path, options.output)) {
            const bool copied = QFile::copy(path, options.output);
            QFile::remove(path);  // the working copy holds personal codes
            if (!copied) {
                op.message("Listare Dispozitie Unica", "\rNu pot scrie pe harddisk!", BtnOK, KindError);
                return {};
            }
        }
        path = options.output;
    }
    // An application with both aid and supplements stands in both annexes but counts once: 10 rows
    // and 4 rows with 3 in common log 11 persons.
    QSet<QPair<QString, QString>> listed;  // the titulars of the two annexes
    for (const ResultSet* annex : {&annex1, &annex2})
        for (const auto& r : annex->rows()) listed.insert({r.at(0).toString(), r.at(1).toString()});
    AddExportLog(db, w, "Dispozitie unica nr. " + nrText, MonthText(monthKey), listed.size(), "persoane", path);
    if (options.open) ShowDocument(op, path, "Listare Dispozitie Unica", w.tempFolder);
    return path;
}

}  // namespace focuvia::docs
