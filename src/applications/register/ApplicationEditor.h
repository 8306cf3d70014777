// The application editor without its window ("Adaugare Cerere" / "Modificare cerere"):
// the fields as the operator sees them, the defaults and remembered values, the lookup of
// the applicant's latest application, the status-dependent fields, the members and
// supplements, and the save checks in their order. The window copies its widgets into
// form(), calls these operations, and copies form() back.
#pragma once

#include "applications/aid/Money.h"
#include "applications/fields/NumericRules.h"
#include "applications/register/Application.h"
#include "applications/register/EditConflict.h"
#include "applications/seal/Seal.h"
#include "applications/register/Members.h"
#include "applications/register/RegisterEnv.h"
#include "applications/register/Supplements.h"

#include <QDate>
#include <QStringList>
#include <optional>

namespace focuvia::reg {

// The editor's fields (texts as typed, list positions, ticks).
// The hint of a field whose value its column of the table cannot hold.
inline const QString kValueTooWide = QStringLiteral("Valoare prea mare pentru acest camp");

struct EditorForm {
    QString cnpSol;             // CNPSol
    QString subSemn;            // SubSemn, at most 32 characters
    QString nrCere = "1";       // Nr_Cere
    bool numerotareNoua = false;
    QDate dataCere;             // DataCereD
    int lunaDec = 10;           // LunaDec: 0 for "01"
    QString anulDec;            // AnulDec
    QString nrLuni = "5";       // Nr_Luni
    QString localit, adresa;
    QString nrMembri = "0", venitTotal = "0";
    QString titE, cnpE;         // electricity holder
    QString furnizor, codClient, pod;  // electricity contract
    bool vmg = false, asf = false;     // "Ajutor social - VMG", "Ajutor pentru Sustinerea Familiei"
    int statut = 0;             // position in statuses()
    bool cuModif = false;
    QString motiv;              // MotivC
    QString copii14 = "0", copii18 = "0";
    int stCiv = 0, sitScol = 0;
    QString sitProf, nrCam = "0";
    bool asig = false;
    bool cuAjut = true;         // "Ajutor de incalzire energie Electrica"
    bool supLemne = false, supElectric = false;
    aid::Money sumaL, sumaE;    // solid-fuel and electricity supplements
    Contract gas, heat;         // SUMAG / SUMAT with their contracts
    bool actualizare = false;   // "Actualizare in cerere"

    QString status() const { return statut >= 0 && statut < statuses().size() ? statuses()[statut] : QString(); }
};

// What a new entry takes over from the previous entry of the same run: the application
// date (today at the start), the status, the civil status and the schooling; and the
// member dialog's "Goleste casutele".
struct EditorMemory {
    QDate dataCere = QDate::currentDate();
    int statut = 0, stCiv = 0, sitScol = 0;
    bool golesteCasutele = false;
};

class ApplicationEditor {
public:
    ApplicationEditor(RegisterEnv& env, EditorMemory& memory);

    // OpenNew / OpenExisting without showing: the caption, the reset fields, the members
    // table. openExisting is false when the row is no longer stored.
    void openNew();
    bool openExisting(qint64 nrcrt);
    // Closing in any way: the remembered values (CONSTANTE) and the counter ACTUALIZARE.
    void close();
    // The members buffer of a new application deleted (table and file) once nothing reads
    // it any more: after the new application was written (which moves its members out), or
    // when the editor ended without a save. Not at close(): the register writes the new
    // application from the buffer after the editor's window has closed. An existing
    // application's members table is never touched.
    void discardMembersBuffer();

    EditorForm& form() { return form_; }
    const EditorForm& form() const { return form_; }
    FieldMap& fields() { return fields_; }
    RegisterEnv& env() { return env_; }
    QString caption() const { return isNew_ ? "Adaugare Cerere" : "Modificare cerere"; }
    bool isNew() const { return isNew_; }
    qint64 applicationId() const { return id_; }
    const QString& membersTable() const { return membersTable_; }
    bool accepted() const { return accepted_; }

    const QStringList& localities() const { return localities_; }
    const QStringList& suppliers() const { return suppliers_; }
    const QStringList& reasons() const { return reasons_; }

    // Status-dependent fields.
    bool reasonShown() const { return needsReason(form_.status()); }
    bool cuModifShown() const { return form_.status() == "APROBAT"; }

    // The applicant's code changed (typed): the holder code follows, and a valid code
    // with an earlier application fills the form from the latest one, takes over its
    // members (new application), applies "Actualizare in cerere" and shows the hint
    // "A mai depus" / "Beneficiar VMG" / "Beneficiar ASF" + " cererea nr." ... true when
    // the form was filled.
    bool applicantCodeChanged();
    // The applicant's name changed: the holder name follows.
    void applicantNameChanged() { form_.titE = form_.subSemn; }

    // Members.
    std::vector<Member> members() const;
    // "Actualizare in cerere" when ticked: members, income and children from the list.
    void applyHouseholdUpdate();
    MemberInput addMemberPrefill() const;
    // After the member dialog accepted: the write, then the household update. The new NROM.
    // For an application of a sealed month each asks the administrator password first (once
    // per editor session) and logs what changed; a refusal changes nothing (addMember 0).
    // A member another workstation changed or deleted since the editor read it is not
    // overwritten: the conflict goes to the resolver. false / 0: nothing was written.
    qint64 addMember(const MemberInput& in);
    bool changeMember(qint64 nrom, const MemberInput& in);
    // "Sterge membru" with its question; true when removed.
    bool removeMember(const Member& m);

    // Supplements.
    void setSolidFuel(bool ticked);
    void setElectricity(bool ticked);  // asks about the only energy source
    // Prepares the gas / heating dialog from the editor's data.
    SupplementDialogModel supplementDialog(QChar kind);
    // Takes the dialog's outcome.
    void applySupplementResult(const SupplementDialogModel& dlg, SupplementResult r);

    // The digit limits of a numeric field of the form (its object name): the form's own,
    // narrowed to what the field's column of Cereri holds in the table's layout.
    fields::NumericFMask numericMask(const QString& field, const fields::NumericFMask& own) const;

    // "&Memoreaza": the twenty steps. true: accepted (the editor may close). Accepting stores
    // NR_CERE and takes the identifiers of the write that follows in the same step of the
    // settings file.
    bool save();

    // The identifiers a write of this application uses: NRCRT and the NROM block of the
    // buffer's members (new applications) and the IDLOG of its log entry. Those taken by
    // an accepted save() when they still fit the buffer, else taken now in one step.
    struct WriteIds {
        qint64 nrcrt = 0, firstNrom = 0, nroms = 0, idlog = 0;
        int bufferChanges = 0;  // the buffer as it was when they were taken
    };
    WriteIds writeIds();
    // The row to write, with the amounts computed (after a successful save).
    Application record() const;

    // "Motive.lst" in the program folder.
    QString reasonsFile() const;

    // The stored values of the application as the editor read them (existing ones only).
    const std::optional<StoredValues>& storedRow() const { return storedRow_; }
    // Who answers an edit conflict; without one, a message with Da / Nu / Renunt.
    void setConflictResolver(ConflictResolver r) { resolver_ = std::move(r); }
    ConflictChoice resolve(EditConflict& c);
    // After save(): the clerk chose to keep the other workstation's row as it is.
    bool keepsTheirs() const { return keepTheirs_; }
    // The write of a changed application against the stored values: true when written.
    // On a conflict found under the write lock the resolver is asked again.
    bool writeChanged(const Application& a);
    seal::SealGate& sealGate() { return sealGate_; }

private:
    void resetFields();
    void reloadLists();
    void warn(const QString& text, const char* field) { env_.op.problemHint(text, fields_(field)); }

    RegisterEnv& env_;
    EditorMemory& memory_;
    FieldMap fields_;
    EditorForm form_;
    bool isNew_ = true;
    qint64 id_ = kNewApplicationId;
    qint64 lunacrt_ = 0;
    QString membersTable_;
    bool accepted_ = false;
    std::optional<WriteIds> reserved_;
    int bufferChanges_ = 0;  // members added to or removed from the buffer so far
    QStringList localities_, suppliers_, reasons_;
    std::optional<StoredValues> storedRow_;
    std::map<qint64, StoredValues> storedMembers_;
    ConflictResolver resolver_;
    bool keepTheirs_ = false;
    std::vector<FieldConflict> kept_;  // the clerk's field choices of a conflict found on save
    seal::SealGate sealGate_;
    bool checkConflictBeforeAccept();
    bool writeMember(qint64 nrom, const QVariantList& values);
};

// What the register does after the editor accepted: write the new application (new NRCRT,
// insert, members moved, log "Adaugare Cerere ...") and return its NRCRT; or write the
// changed one (the question about the earlier form document, the update, log
// "Modificare Cerere ..."). The changed one is written only while the row holds what the
// editor read (see EditConflict.h); false when nothing was written.
qint64 writeNewApplication(ApplicationEditor& editor);
bool writeChangedApplication(ApplicationEditor& editor);

// The full application form generated earlier for an application: "C" + NRCRT + ".rtf"
// in the data folder (the short form is "CS" + NRCRT + ".rtf").
QString applicationFormPath(const Workplace& w, qint64 nrcrt, bool shortForm = false);

}  // namespace focuvia::reg
