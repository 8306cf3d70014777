// Supplements and suppliers.
#include "applications/register/Supplements.h"

#include "applications/register/MonthIndex.h"

#include "applications/aid/Aid.h"
#include "applications/fields/Cnp.h"
#include "core/Helpers.h"
#include "storage/Queries.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <map>

namespace focuvia::reg {

// The distinct lists read over every month are kept while the table file stays as it was
// (same size and modification time): on a register of a million rows each list is a full
// pass over the file, and the editor asks for them at every opening.
namespace {

// Serves the supplier and locality lists from a process-wide cache and runs the checks behind a
// gas or district-heating contract. A list stays in use while the table file's recorded state
// equals the present one; distinctValues fills it, and StoredValuesNote carries it over a write of
// the program itself. The dialog model works in the order prepare, load, save, contract: prepare
// sets the kind that the later steps branch on, and save cleans the fields that contract then
// hands over.
struct CachedList {
    FileState state;
    QStringList values;
};
std::map<QString, CachedList>& listCache() {
    static std::map<QString, CachedList> cache;
    return cache;
}
FileState stateOf(const QString& path) { return fileState(path); }
// The absolute file path is part of the key, so workplaces with different Cereri files do not
// share a list.
QString cacheKey(const Workplace& w, const QString& column) {
    return QFileInfo(Database::resolvePath(w.table("Cereri"))).absoluteFilePath() + "|" + column;
}

}  // namespace

QStringList distinctValues(Database& db, const Workplace& w, const QString& column) {
    static const QStringList allowed{"FURNE", "FURNG", "FURNT", "LOCALIT"};
    // A column outside these four, or a missing table, gives an empty list and leaves the cache
    // untouched.
    if (!allowed.contains(column) || !Database::tableExists(w.table("Cereri"))) return {};
    // The state is taken before the pass over the table. A write that lands during the pass then
    // leaves an older state recorded, and the next call reads the list again.
    const FileState now = stateOf(w.table("Cereri"));
    CachedList& c = listCache()[cacheKey(w, column)];
    if (c.state == now && now.size >= 0) return c.values;
    c.values = FillDistinct(db, w.table("Cereri"), QString(), column);
    c.state = now;
    return c.values;
}

StoredValuesNote::StoredValuesNote(const Workplace& w) : w_(w), before_(new FileState(stateOf(w.table("Cereri")))) {}

StoredValuesNote::~StoredValuesNote() = default;

void StoredValuesNote::stored(const std::map<QString, QString>& values) {
    const FileState now = stateOf(w_.table("Cereri"));
    for (const auto& [column, value] : values) {
        auto it = listCache().find(cacheKey(w_, column));
        // A list that was not read yet has no entry to extend; its first reading will find the new
        // value in the table.
        if (it == listCache().end()) continue;
        CachedList& c = it->second;
        if (!(c.state == *before_)) continue;  // changed meanwhile: read again next time
        // Blank and already listed values are skipped, so the list stays distinct. lower_bound
        // gives the place that keeps the order: "B" goes to index 1 of {"A", "C"}.
        if (!value.trimmed().isEmpty() && !c.values.contains(value))
            c.values.insert(std::lower_bound(c.values.begin(), c.values.end(), value), value);
        // Moving the state forward keeps the next distinctValues from taking this write for a
        // foreign change. Cached columns not named in values keep their old state and are read
        // again.
        c.state = now;
    }
}

void SupplementDialogModel::prepare(RegisterEnv& env, QChar k) {
    kind = k;
    // The kind letter completes the column name: 'G' gives FURNG and 'T' gives FURNT, both
    // accepted by distinctValues.
    suppliers = distinctValues(env.db, env.w, QString("FURN") + k);
    tit.clear();
    cnp.clear();
    furn.clear();
    codcl.clear();
    pod = kind == 'T' ? QStringLiteral("0") : QString();
    deleteEnabled = false;
}

void SupplementDialogModel::load(const Contract& c, const QString& electricityHolder,
                                 const QString& electricityCode) {
    furn = c.furn;
    codcl = c.codcl;
    if (kind == 'G') pod = c.pod;
    // Holder and code come from the same source, so a name from the contract is not paired with
    // the code of the electricity holder.
    if (!c.tit.isEmpty()) {
        tit = c.tit;
        cnp = c.cnp;
    } else {
        tit = electricityHolder;
        cnp = electricityCode;
    }
    deleteEnabled = !furn.isEmpty();
}

bool SupplementDialogModel::save(RegisterEnv& env, FieldMap& fields, qint64 applicationId) {
    // The fields are cleaned and cut in the model before the checks, so contract() later returns
    // the same texts that were checked and compared here.
    tit = CleanText(tit).left(32);
    furn = CleanText(furn).left(60);
    codcl = CleanText(codcl).left(20);
    pod = CleanText(pod).left(20);
    if (tit.isEmpty()) {
        env.op.problemHint("Lipseste Titularul de contract!", fields("Titular"));
        return false;
    }
    if (!fields::cnpValid(cnp)) {
        env.op.problemHint("CNP incorect!", fields("CNP"));
        return false;
    }
    if (furn.isEmpty()) {
        env.op.problemHint("Lipseste Furnizorul!", fields("Furnizor"));
        return false;
    }
    const bool gas = kind == 'G';
    if (gas && codcl.size() < 3) {
        env.op.problemHint("Lipseste Codul de Client!", fields("CodClient"));
        return false;
    }
    if (!gas && codcl.isEmpty()) return false;

    // Another application of the month with the same supplier and client code (or POD).
    const QString k = gas ? "G" : "T";
    QStringList sql{"SELECT SUBSEMN, NR_CERE, DATACERE, CODCL" + k + " AS CODCL"};
    if (gas) sql << ",POD" + k + " AS POD";
    sql << "FROM " + env.cereri() << "WHERE LUNACRT=?" << "AND NRCRT<>?" << "AND FURN" + k + "=?"
        << "AND (CODCL" + k + "=?";
    // The values follow the question marks in the text: month, own identifier, supplier, client
    // code, and for gas the POD as the fifth.
    QVariantList params{env.monthKey(), applicationId, furn, codcl};
    if (gas) {
        // This OR sits inside the bracket opened before CODCL. Without the bracket AND would bind
        // tighter, and an equal POD would match in other months and with other suppliers.
        sql << "OR POD" + k + "=?";
        params << pod;
    }
    sql << ")";
    const ResultSet rs = env.db.query(sql, params);
    if (rs.isEmpty()) return true;
    QString reason;
    // The reason describes the first row found. For gas, when both codes agree, it reads "acelasi
    // Cod de client si acelasi CLC (POD)".
    if (rs.text(0, "CODCL") == codcl) reason = "acelasi Cod de client";
    if (gas && rs.text(0, "POD") == pod) reason += QString(reason.isEmpty() ? "" : " si ") + "acelasi CLC (POD)";
    const QDate d = QDate::fromString(rs.text(0, "DATACERE"), "yyyy-MM-dd");
    const QString text = "Mai exista " + reason + "\rla Cererea " + QString::number(rs.integer(0, "NR_CERE")) + "/" +
                         d.toString("dd.MM.yyyy") + " - " + rs.text(0, "SUBSEMN") + "!\rContinuam asa?";
    return env.op.message("Verificare Coduri", text, BtnDa | BtnNu, KindWarning) == ResultDa;
}

bool SupplementDialogModel::confirmDelete(Operator& op) const {
    return op.message("Stergere Supliment", "\rDoriti sa stergeti suplimentul?", BtnDa | BtnNu, KindQuestion) ==
           ResultDa;
}

Contract SupplementDialogModel::contract(aid::Money amount) const {
    // The "0" that prepare puts into the POD for district heating is not passed on.
    return Contract{tit, cnp, furn, codcl, kind == 'G' ? pod : QString(), amount};
}

aid::Money electricitySupplement(Operator& op) {
    const bool only = op.message("Supliment Energie electrica", "\rEnergia electrica este singura sursa de energie?",
                                 BtnDa | BtnNu, KindInfo) == ResultDa;
    const auto& t = aid::loadedBrackets();
    // Any answer other than Da takes indE.
    return aid::Money::lei(only ? t.indE2 : t.indE);
}

}  // namespace focuvia::reg
