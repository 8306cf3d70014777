// The energy supplements of an application: the gas and district-heating contracts of the
// "Date Supliment" dialog with its checks and the duplicate client-code / POD question,
// the supplier lists from the stored values, and the clearing of a stopped or rejected
// application's supplements.
#pragma once

#include "applications/aid/Money.h"
#include "applications/register/MonthIndex.h"
#include "applications/register/RegisterEnv.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

namespace focuvia::reg {

// A gas ('G') or district-heating ('T') contract held by the editor.
struct Contract {
    QString tit;    // holder's name
    QString cnp;    // holder's code
    QString furn;   // supplier
    QString codcl;  // client code
    QString pod;    // consumption place (gas only)
    aid::Money suma;
    bool empty() const { return furn.isEmpty(); }
};

// The distinct non-blank stored values of a Cereri column across all months, ordered
// (FillDistinct): FURNE, FURNG, FURNT, LOCALIT. Read again whenever the table file changed.
QStringList distinctValues(Database& db, const Workplace& w, const QString& column);

// Around a write of this program to Cereri: made before the write, told the values the
// write stored; the lists read before it then stay valid (with those values), unless the
// file was changed by someone else in between.
class StoredValuesNote {
public:
    explicit StoredValuesNote(const Workplace& w);
    ~StoredValuesNote();
    void stored(const std::map<QString, QString>& columnValues);

private:
    const Workplace& w_;
    std::unique_ptr<FileState> before_;
};

enum class SupplementResult { Nothing, Saved, Deleted };

// The dialog's state: kind 'G' (gas, with POD) or 'T' (district heating, no POD).
struct SupplementDialogModel {
    QChar kind = 'G';
    QStringList suppliers;  // FillDistinct over FURN + kind
    QString tit, cnp, furn, codcl, pod;
    bool deleteEnabled = false;  // "&Sterge": a supplier was filled in when shown

    // Prepare(kind): empty fields, the supplier list; the POD is "0" and hidden for 'T'.
    void prepare(RegisterEnv& env, QChar k);
    // The fields from the editor's contract, or the electricity holder when the contract
    // has no holder yet; enables "&Sterge" when a supplier is filled in.
    void load(const Contract& c, const QString& electricityHolder, const QString& electricityCode);
    bool podShown() const { return kind == 'G'; }
    QString title() const { return kind == 'G' ? "Supliment Gaze" : "Supliment Termica"; }

    // "&Memoreaza": the checks in order and the duplicate question. applicationId is the
    // edited application's NRCRT (-2 for a new one). true: the contract may be taken.
    bool save(RegisterEnv& env, FieldMap& fields, qint64 applicationId);
    // "&Sterge": the confirmation; true on Da.
    bool confirmDelete(Operator& op) const;
    // The contract the editor takes after a save, with amount IndG / IndT.
    Contract contract(aid::Money amount) const;
};

// The editor's electricity supplement ticked: the question "Energia electrica este
// singura sursa de energie?" chooses IndE2 (Da) or IndE.
aid::Money electricitySupplement(Operator& op);

}  // namespace focuvia::reg
