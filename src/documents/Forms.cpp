// Application forms, social inquiries and referats.
#include "documents/Forms.h"

#include "core/DesktopDocument.h"
#include "core/Helpers.h"
#include "core/Operator.h"
#include "core/Settings.h"
#include "documents/DocumentValues.h"
#include "documents/rtf/RTFReplace.h"
#include "storage/ChangeLog.h"
#include "storage/Queries.h"
#include "storage/sql/Database.h"

#include <QFile>
#include <QFileInfo>

namespace focuvia::docs {

// Fills RTF models with the values of application rows and looks after the resulting documents. A
// form is built once from its model under the name formPath gives and afterwards only reopened,
// while the referats of a range go together into one file. Both producers drive TRTFReplace in a
// fixed order: source and destination names, BeginDoc, the pairs, the body, FinishDoc, and then an
// export log entry. A missing row, a missing form model or a failed BeginDoc is told to the
// operator and ends in an empty path.
QString formModel(FormKind kind) {
    switch (kind) {
    case FormKind::Full: return "ModCerere.rtf";
    case FormKind::Short: return "ModCerereS.rtf";
    case FormKind::Inquiry: return "ModelAncheta2.rtf";
    }
    return {};
}

// Row 57 gives C57.rtf, CS57.rtf or A57.rtf. The last branch catches whatever is neither Full nor
// Short, so a kind added to FormKind would share the inquiry's file until it gets a prefix here.
QString formPath(const Workplace& w, FormKind kind, qint64 nrcrt) {
    const char* prefix = kind == FormKind::Full ? "C" : kind == FormKind::Short ? "CS" : "A";
    return w.dataFile(QString(prefix) + QString::number(nrcrt) + ".rtf");
}

namespace {

const char* const kFormTitle = "Cerere/Ancheta";

// The members of one application with the given CALITATE, which is bound as a parameter; only the
// table name is joined into the SQL. No matching row gives an empty vector.
std::vector<Member> members(Database& db, const Workplace& w, qint64 nrcrt, const char* calitate, bool ordered) {
    QStringList sql{"SELECT * FROM " + Database::table(w.table("Oameni")), "WHERE NRCRT=?", "AND CALITATE=?"};
    if (ordered) sql << "ORDER BY TITULAR";
    const ResultSet rs = db.query(sql, {nrcrt, QString(calitate)});
    std::vector<Member> out;
    for (int r = 0; r < rs.rowCount(); ++r)
        out.push_back({rs.text(r, "TITULAR"), rs.text(r, "CNP"), rs.number(r, "VENIT")});
    return out;
}

}  // namespace

QString produceForm(Database& db, const Workplace& w, const Settings& settings, Operator& op, FormKind kind,
                    qint64 nrcrt, const QDate& today, bool open) {
    TRTFReplace rtf;
    rtf.RTFSursa = w.dataFile(formModel(kind));
    rtf.RTFDest = formPath(w, kind, nrcrt);
    // This test comes before the row and the model are looked at: a stored document is returned as
    // it is, with the operator's edits, even if the application has changed since. No second log
    // entry is made for it.
    if (QFileInfo::exists(rtf.RTFDest)) {
        if (open) rtf.OpenDoc(op, "Listare formular", w.tempFolder);
        return rtf.RTFDest;
    }
    const ResultSet app =
        db.query("SELECT * FROM " + Database::table(w.table("Cereri")) + " WHERE NRCRT=?", {nrcrt});
    // The row and the model are both checked before BeginDoc, so these two exits come before any
    // writing to the destination has begun.
    if (app.isEmpty()) {
        op.message(kFormTitle, "\rCererea nu mai exista in registru!", BtnOK, KindError);
        return {};
    }
    if (!QFileInfo(rtf.RTFSursa).isFile()) {
        op.message(kFormTitle, "\rNu exista modelul " + rtf.RTFSursa + "!", BtnOK, KindError);
        return {};
    }
    FormMembers m;
    m.children = members(db, w, nrcrt, "copil", true);
    // Four children pass silently and five bring the warning, but the form is still produced, and
    // formPairs receives the full list. The same holds for the adults below.
    if (m.children.size() > 4)
        op.message(kFormTitle, "ATENTIE!!\rSunt mai mult de patru copii!\rVerificati copiii!", BtnOK, KindWarning);
    m.partners = members(db, w, nrcrt, "partener", false);
    m.adults = members(db, w, nrcrt, "adult", true);
    if (m.adults.size() > 4)
        op.message(kFormTitle,
                   "ATENTIE!!\rSunt mai mult de patru Alte pers.indreptatite!\rVerificati Alte persoane indreptatite!",
                   BtnOK, KindWarning);
    if (!rtf.BeginDoc()) {
        op.message(kFormTitle, "\rNu pot scrie pe harddisk!", BtnOK, KindError);
        return {};
    }
    try {
        for (const auto& [ph, value] : formPairs(Row{app, 0}, Institution::load(settings), today, m))
            rtf.AddPair(ph, value);
        rtf.WriteBodyUntil("terminoiu");
        rtf.FinishDoc();
    } catch (...) {
        // A half-written form would be reopened as if it were the operator's: drop it.
        QFile::remove(rtf.RTFDest);
        // Rethrowing leaves the failure to the caller and skips the log entry, so a form that was
        // dropped is not recorded as exported.
        throw;
    }
    // Logged only once FinishDoc has returned, under the month of the row itself and with a count
    // of 1; C57.rtf appears as "Formular C57".
    AddExportLog(db, w, "Formular " + QFileInfo(rtf.RTFDest).completeBaseName(),
                 MonthText(int(app.integer(0, "LUNACRT"))), 1, "cereri", rtf.RTFDest);
    if (open) rtf.OpenDoc(op, "Listare formular", w.tempFolder);
    return rtf.RTFDest;
}

bool showInquiry(const Workplace& w, Operator& op, qint64 nrcrt) {
    const QString path = formPath(w, FormKind::Inquiry, nrcrt);
    if (!QFileInfo::exists(path)) {
        op.message("Arata Ancheta", "\rLa aceasta Cerere, nu aveti Ancheta!\rApasati mai intai butonul Adauga!",
                   BtnOK, KindError);
        return false;
    }
    ShowDocument(op, path, "Arata Ancheta", w.tempFolder);
    return true;
}

bool deleteInquiry(const Workplace& w, Operator& op, qint64 nrcrt) {
    const QString path = formPath(w, FormKind::Inquiry, nrcrt);
    if (!QFileInfo::exists(path)) {
        op.message("Stergere Ancheta", "\rLa aceasta Cerere nu aveti Ancheta!", BtnOK, KindError);
        return false;
    }
    // Any answer other than Da keeps the inquiry.
    if (op.message("Stergere Ancheta", "Vreti sa stergeti ancheta?", BtnDa | BtnNu, KindWarning) != ResultDa)
        return false;
    // Once the file is gone, the next produceForm for this inquiry fills a new one from the model.
    if (!rtf::removeUnlessOpen(path)) {
        op.message("Stergere Ancheta", "Ancheta este deschisa! N-o pot sterge!", BtnOK, KindError);
        return false;
    }
    return true;
}

std::optional<FieldProblem> checkReferats(const ReferatInput& in) {
    // Equal bounds are accepted: 5 to 5 asks for application 5 alone.
    if (in.cere1 < in.cere0) return FieldProblem{"Interval incorect!", "Cere0"};
    return std::nullopt;
}

QString listReferats(Database& db, const Workplace& w, const Settings& settings, Operator& op, int monthKey,
                     const ReferatInput& in, bool open, const QString& output) {
    // The interval may start at 0, which takes in an application whose number was left blank.
    const QString nrCere = zeroIfBlank("NR_CERE");
    const ResultSet rows = db.query(
        QStringList{"SELECT * FROM " + Database::table(w.table("Cereri")), "WHERE LUNACRT=?",
                    "AND " + nrCere + ">=? AND " + nrCere + "<=?", "AND STATUT='APROBAT'", "ORDER BY " + nrCere},
        {monthKey, in.cere0, in.cere1});
    if (rows.isEmpty()) {
        op.message("Listare Referate",
                   "Nu exista nici o cerere in intervalul " + QString::number(in.cere0) + " - " +
                       QString::number(in.cere1) + " !",
                   BtnOK, KindError);
        return {};
    }
    TRTFReplace rtf;
    rtf.RTFSursa = w.dataFile("Referat.rtf");
    rtf.RTFDest = output.isEmpty() ? TempFileName(w, "Referat", ".rtf") : output;
    if (!rtf.BeginDoc()) {
        op.message("Listare Referate", "Nu pot scrie pe harddisk!", BtnOK, KindError);
        return {};
    }
    // The settings are read once, so all referats of one listing carry the same institution data.
    const Institution inst = Institution::load(settings);
    for (int r = 0; r < rows.rowCount(); ++r) {
        for (const auto& [ph, value] : referatPairs(Row{rows, r}, inst)) rtf.AddPair(ph, value);
        rtf.WriteBody();
        // The break goes between referats only: three rows get two breaks, and the last one ends
        // without an empty page after it.
        if (r + 1 < rows.rowCount()) rtf.AddPageBreak();
    }
    rtf.FinishDoc();
    AddExportLog(db, w, "Referate", MonthText(monthKey), rows.rowCount(), "cereri", rtf.RTFDest);
    if (open) rtf.OpenDoc(op, "Listare Referate", w.tempFolder);
    return rtf.RTFDest;
}

}  // namespace focuvia::docs
