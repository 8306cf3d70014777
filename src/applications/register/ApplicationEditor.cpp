// The application editor's rules: defaults, lookup and prefill, members, supplements,
// the save checks and the writes of the register.
#include "applications/register/ApplicationEditor.h"

#include "applications/aid/Aid.h"
#include "applications/fields/Cnp.h"
#include "applications/register/ApplicationStore.h"
#include "applications/register/MonthIndex.h"
#include "core/Cp1250.h"
#include "core/Helpers.h"
#include "core/TextMatch.h"
#include "storage/ChangeLog.h"
#include "storage/Counters.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <utility>

namespace focuvia::reg {

namespace {

// Reads typed text leniently: ".5" becomes "0.5" and "-.5" becomes "-0.5" before parsing. Empty or
// unreadable text, "3,5" with a comma included, counts as 0, so the range checks in save() must
// treat 0 as not filled in.
double numberOf(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith('.')) t.prepend('0');
    if (t.startsWith("-.")) t.insert(1, '0');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}
// Cuts toward zero and does not round: "3.9" gives 3 and "-0.5" gives 0.
qint64 wholeOf(const QString& text) { return qint64(std::trunc(numberOf(text))); }

QDate isoDate(const QString& text) { return QDate::fromString(text, "yyyy-MM-dd"); }

// NRCRT, IDLOG and the NROM block of a new application's members in one step of the
// settings file, with the counters of `store` written in the same step.
ApplicationEditor::WriteIds takeNewIds(const RegisterEnv& env, qint64 members, const CounterValues& store = {}) {
    // The answers come back in the order asked: NRCRT, IDLOG, then the first number of the NROM
    // block. A household without members asks for no block, so v[2] may be read only when members
    // is above 0.
    CounterValues take{{"NRCRT", 1}, {"IDLOG", 1}};
    if (members > 0) take.push_back({"NROM", members});
    const std::vector<qint64> v = UpdateCounters(env.settings, take, store);
    return {v[0], members > 0 ? v[2] : 0, members, v[1]};
}

// The editor's field where the operator changes a column's value.
const char* fieldOfColumn(const QString& column) {
    // Several columns can lead to one field, because the operator cannot type them directly. The
    // gas columns come from the dialog behind SupGaze, and CUANTUM and TOTAL are calculated, so
    // their warning lands on CUAJUT.
    static const std::pair<const char*, const char*> kFields[] = {
        {"LUNADEC", "AnulDec"},   {"SUBSEMN", "SubSemn"},     {"CNP", "CNPSol"},        {"LOCALIT", "Localit"},
        {"ADRESA", "Adresa"},     {"NR_MEMBRI", "NrMembri"},  {"TVENIT", "VenitTotal"}, {"VENITM", "VenitTotal"},
        {"CUAJUT", "CUAJUT"},     {"SUMAL", "SupLemne"},      {"TITG", "SupGaze"},      {"CNPG", "SupGaze"},
        {"FURNG", "SupGaze"},     {"CODCLG", "SupGaze"},      {"PODG", "SupGaze"},      {"SUMAG", "SupGaze"},
        {"TITE", "TitE"},         {"CNPE", "CNPE"},           {"FURNE", "Furnizor"},    {"CODCLE", "CodClient"},
        {"PODE", "POD"},          {"SUMAE", "SupElectric"},   {"TITT", "SupTermica"},   {"CNPT", "SupTermica"},
        {"FURNT", "SupTermica"},  {"CODCLT", "SupTermica"},   {"SUMAT", "SupTermica"},  {"CUANTUM", "CUAJUT"},
        {"NR_LUNI", "Nr_Luni"},   {"TOTAL", "CUAJUT"},        {"NR_CERE", "Nr_Cere"},   {"STATUT", "StatutD"},
        {"MOTIVR", "MotivC"},     {"NRCAM", "NrCam"},         {"COPII14", "Copii14"},   {"COPII18", "Copii18"},
        {"SITPROF", "SitProf"}};
    for (const auto& [c, field] : kFields)
        if (column.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return field;
    // A column outside the table still needs a place for its warning.
    return "SubSemn";
}

// The column of Cereri that holds a numeric field of the editor.
const char* columnOfField(const QString& field) {
    static const std::pair<const char*, const char*> kColumns[] = {
        {"Nr_Cere", "NR_CERE"}, {"Nr_Luni", "NR_LUNI"}, {"NrMembri", "NR_MEMBRI"}, {"VenitTotal", "TVENIT"},
        {"Copii14", "COPII14"}, {"Copii18", "COPII18"}, {"NrCam", "NRCAM"}};
    for (const auto& [f, column] : kColumns)
        if (field == QLatin1String(f)) return column;
    // Null tells numericMask() that no column limits the field.
    return nullptr;
}

}  // namespace

// Narrows the field's own mask to what its column can hold, taking the smaller limit for each
// part: a mask of 6 whole digits over a column of 4 allows 4. When the field has no column here,
// or the layout gives no digits, the field's own mask stands.
fields::NumericFMask ApplicationEditor::numericMask(const QString& field, const fields::NumericFMask& own) const {
    const char* column = columnOfField(field);
    if (!column) return own;
    const std::optional<ColumnDigits> d = columnDigits(env_.db, env_.w, QLatin1String(column));
    if (!d) return own;
    return {std::min(own.maskInt, d->whole), std::min(own.maskZec, d->decimals), std::min(own.maxLength, d->width)};
}

ApplicationEditor::ApplicationEditor(RegisterEnv& env, EditorMemory& memory)
    : env_(env), memory_(memory), sealGate_(env.w, env.settings, env.op) {}

namespace {
// memberValues() must list its values in this same order. The insert, the conditional update and
// the stored copies in storedMembers_ all pair columns and values by position.
const QStringList kMemberColumns{"TITULAR", "CNP", "VENIT", "CALITATE"};
// The quality travels as a position in qualities(), so 1 is stored as "partener"; a position
// outside the list gives an empty text.
QVariantList memberValues(const MemberInput& in) {
    return {in.titular, in.cnp, in.venit.toDouble(), qualities().value(in.calitate)};
}
}  // namespace

// A resolver set on the editor answers first; without one the operator is asked through a message.
ConflictChoice ApplicationEditor::resolve(EditConflict& c) {
    return resolver_ ? resolver_(c) : askConflictByMessage(env_.op, c);
}

QString ApplicationEditor::reasonsFile() const { return env_.w.programFolder + "/Motive.lst"; }

void ApplicationEditor::reloadLists() {
    localities_ = distinctValues(env_.db, env_.w, "LOCALIT");
    suppliers_ = distinctValues(env_.db, env_.w, "FURNE");
    // Cleared before the file is opened, so a missing or unreadable file leaves an empty list, not
    // the previous one.
    reasons_.clear();
    QFile f(reasonsFile());
    if (f.open(QIODevice::ReadOnly)) {
        // The file is kept in code page 1250, and save() writes it back the same way. Dropping
        // '\r' lets both CRLF and LF line ends work; a carriage return left in would make a stored
        // reason differ from a typed one.
        const QString all = cp1250::decode(f.readAll());
        for (QString line : all.split('\n')) {
            line.remove('\r');
            if (!line.trimmed().isEmpty()) reasons_ << line;
        }
    }
}

// Builds a fresh form from the saved defaults, then drops all that belonged to the previous
// application: reserved identifiers, stored copies and conflict answers. Both open methods call it
// before filling anything in; a leftover stored row or reservation would otherwise be used for the
// wrong application.
void ApplicationEditor::resetFields() {
    EditorForm f;
    reloadLists();
    // The number is only looked at here. The counter moves on in save(), to one past the number
    // accepted.
    f.nrCere = QString::number(env_.peekCounter("NR_CERE"));
    bool ok = false;
    const int luna = env_.settings.read("CONSTANTE", "LunaI").trimmed().toInt(&ok);
    // Months count from 0 to 11, as in the month key. A missing, unreadable or out-of-range
    // setting falls back to 10.
    f.lunaDec = ok && luna >= 0 && luna < 12 ? luna : 10;
    f.anulDec = env_.settings.read("CONSTANTE", "AnulI", QString::number(QDate::currentDate().year()));
    f.nrLuni = env_.settings.read("CONSTANTE", "PerI", "5");
    f.dataCere = memory_.dataCere;
    f.statut = memory_.statut;
    f.stCiv = memory_.stCiv;
    f.sitScol = memory_.sitScol;
    // The counter doubles as a switch: close() stores 2 for on and 1 for off.
    f.actualizare = env_.peekCounter("ACTUALIZARE") > 1;
    form_ = f;
    accepted_ = false;
    reserved_.reset();
    storedRow_.reset();
    storedMembers_.clear();
    keepTheirs_ = false;
    kept_.clear();
}

// A new application runs under a placeholder id and keeps its members in a buffer table of its
// own, so giving it up leaves Oameni untouched. The real identifiers are put in by
// writeNewApplication().
void ApplicationEditor::openNew() {
    isNew_ = true;
    id_ = kNewApplicationId;
    lunacrt_ = env_.monthKey();
    resetFields();
    membersTable_ = newMembersBuffer(env_);
    ++bufferChanges_;
}

// Fills the form from a stored row, whose members are edited directly in Oameni. On false the form
// holds just the defaults and must not be saved.
bool ApplicationEditor::openExisting(qint64 nrcrt) {
    isNew_ = false;
    id_ = nrcrt;
    resetFields();
    membersTable_ = env_.w.table("Oameni");
    const std::optional<Application> found = loadApplication(env_.db, env_.w, nrcrt);
    if (!found) return false;
    // What the save compares against: the row and its members as stored now.
    storedRow_ = readStored(env_.db, env_.w.table("Cereri"), "NRCRT", nrcrt, writtenColumns());
    // The row is read twice, once for the form and once as the base for comparison, and another
    // workstation can delete it in between.
    if (!storedRow_) return false;
    // A member that disappears between the listing and its own read is skipped and gets no base.
    for (const Member& m : listMembers(env_.db, membersTable_, nrcrt))
        if (auto v = readStored(env_.db, membersTable_, "NROM", m.nrom, kMemberColumns)) storedMembers_[m.nrom] = *v;
    const Application& a = *found;
    EditorForm& f = form_;
    lunacrt_ = a.lunacrt;
    f.stCiv = codePosition(kCivilStatus, a.stciv);
    f.sitScol = codePosition(kSchooling, a.sitscol);
    f.nrCam = QString::number(a.nrcam);
    f.asig = a.asig == "X";
    // The month key is year * 12 + month, months from 0. For 24298 the remainder gives month 10
    // and the division on the next line gives year 2024; record() puts them together again.
    f.lunaDec = int(a.lunadec % 12);
    f.anulDec = QString::number(a.lunadec / 12);
    f.nrLuni = QString::number(a.nrLuni);
    f.furnizor = a.furne;
    f.codClient = a.codcle;
    f.pod = a.pode;
    f.subSemn = a.subsemn;
    f.titE = a.tite;
    f.cnpE = a.cnpe;
    f.cnpSol = a.cnp;
    f.localit = a.localit;
    f.adresa = a.adresa;
    f.nrMembri = QString::number(a.nrMembri);
    f.venitTotal = plainNumber(a.tvenit, 2);
    // A status that is not in the list gives -1 and is shown as the first entry.
    const int st = int(statuses().indexOf(a.statut));
    f.statut = st < 0 ? 0 : st;
    f.motiv = a.motivr;
    f.vmg = a.l416 == "X";
    f.asf = a.asf == "X";
    f.cuAjut = a.cuajut == "X";
    f.sumaL = aid::Money::fromDouble(a.sumal);
    // The ticks for solid fuel and electricity have no column of their own; a positive amount
    // stands for a ticked box.
    f.supLemne = a.sumal > 0;
    f.sumaE = aid::Money::fromDouble(a.sumae);
    f.supElectric = a.sumae > 0;
    f.gas = Contract{a.titg, a.cnpg, a.furng, a.codclg, a.podg, aid::Money::fromDouble(a.sumag)};
    f.heat = Contract{a.titt, a.cnpt, a.furnt, a.codclt, QString(), aid::Money::fromDouble(a.sumat)};
    f.cuModif = a.cumodif == "X";
    f.nrCere = QString::number(a.nrCere);
    f.dataCere = a.dataCere;
    f.copii14 = QString::number(a.copii14);
    f.copii18 = QString::number(a.copii18);
    f.sitProf = a.sitprof;
    return true;
}

// Leaves the form's choices as defaults for the next application: month, year, period and the
// household switch go to the settings, while date, status and the two codes go to memory_.
// resetFields() reads both.
void ApplicationEditor::close() {
    env_.settings.writeNumber("CONSTANTE", "LunaI", form_.lunaDec);
    env_.settings.write("CONSTANTE", "AnulI", form_.anulDec);
    env_.settings.write("CONSTANTE", "PerI", form_.nrLuni);
    env_.setCounter("ACTUALIZARE", form_.actualizare ? 2 : 1);
    memory_.dataCere = form_.dataCere;
    memory_.statut = form_.statut;
    memory_.stCiv = form_.stCiv;
    memory_.sitScol = form_.sitScol;
}

void ApplicationEditor::discardMembersBuffer() {
    // For a stored application membersTable_ is Oameni itself, and dropping that would delete the
    // members of all applications. The comparison with Oameni guards this a second time, beside
    // isNew_.
    if (!isNew_ || membersTable_.isEmpty() || membersTable_ == env_.w.table("Oameni")) return;
    const QString path = membersTable_;
    // Cleared before the drop, so a second call returns at once even if the drop fails.
    membersTable_.clear();
    try {
        if (Database::tableExists(path)) env_.db.dropTable(path);
    } catch (const StorageError&) {
        // Left for the end of the run, when the Temp folder goes.
    }
    QFile::remove(path);
}

// Looks up the applicant's latest application and copies its data into the form. Returns true only
// when one was found; a code that is invalid or not yet known changes nothing but the electricity
// holder's code.
bool ApplicationEditor::applicantCodeChanged() {
    EditorForm& f = form_;
    // The holder of the electricity contract is taken to be the applicant until a found
    // application says otherwise, so this comes before the validity check.
    f.cnpE = f.cnpSol;
    if (!fields::cnpValid(f.cnpSol)) return false;
    // The highest month wins. Imported rows carry months 1 and 2, so they are used only when the
    // applicant has nothing newer.
    const ResultSet rs = env_.db.query(QStringList{"SELECT * FROM " + env_.cereri(), "WHERE CNP=?",
                                                   "ORDER BY LUNACRT DESC LIMIT 1"},
                                       {f.cnpSol});
    if (rs.isEmpty()) return false;
    const Application a = Application::fromResult(rs, 0);
    f.titE = a.tite;
    f.cnpE = a.cnpe;
    f.subSemn = a.subsemn;
    f.localit = a.localit;
    f.adresa = a.adresa;
    f.furnizor = a.furne;
    f.codClient = a.codcle;
    f.pod = a.pode;
    f.nrMembri = QString::number(a.nrMembri);
    f.venitTotal = plainNumber(a.tvenit, 2);
    f.vmg = a.l416 == "X";
    f.asf = a.asf == "X";
    // With new numbering chosen, the number already in the form stays; otherwise the applicant
    // keeps the earlier one.
    if (!f.numerotareNoua) f.nrCere = QString::number(a.nrCere);
    // Members are copied only into a new application's buffer. A stored application has its own
    // members in Oameni, which this lookup must leave alone.
    if (isNew_ && !membersTable_.isEmpty()) {
        takeOverMembers(env_, membersTable_, a.nrcrt);
        ++bufferChanges_;
    }
    // Must follow the copying of members: with the switch on, counts and income worked out from
    // the members replace those just copied from the old row.
    applyHouseholdUpdate();
    const QString prefix = a.lunacrt == 1 ? "Beneficiar VMG" : a.lunacrt == 2 ? "Beneficiar ASF" : "A mai depus";
    env_.op.problemHint(prefix + " cererea nr." + QString::number(a.nrCere) + " / " +
                            a.dataCere.toString("dd.MM.yyyy") + ".",
                        fields_("CNPSol"));
    return true;
}

std::vector<Member> ApplicationEditor::members() const { return listMembers(env_.db, membersTable_, id_); }

// Recalculates member count, income and children from the member list and overwrites what was
// typed. With the switch off the typed values stay, so the methods that change members can call it
// without asking first.
void ApplicationEditor::applyHouseholdUpdate() {
    if (!form_.actualizare) return;
    const HouseholdCounts c = householdCounts(members(), form_.dataCere);
    form_.nrMembri = QString::number(c.members);
    form_.venitTotal = plainNumber(c.income.toDouble(), 4);
    form_.copii14 = QString::number(c.copii14);
    form_.copii18 = QString::number(c.copii18);
}

MemberInput ApplicationEditor::addMemberPrefill() const {
    return reg::addMemberPrefill(form_.subSemn, form_.cnpSol, members().empty());
}

// Returns the new member's NROM, or 0 when the sealed month refuses the change. A new
// application's buffer belongs to no month yet and needs no seal.
qint64 ApplicationEditor::addMember(const MemberInput& in) {
    if (isNew_) {
        const qint64 nrom = insertMember(env_, membersTable_, id_, in);
        ++bufferChanges_;
        applyHouseholdUpdate();
        return nrom;
    }
    seal::SealedChange change(env_.db, env_.w, env_.settings, sealGate_, int(lunacrt_), "Adauga membru");
    if (!change.allowed()) return 0;
    const qint64 nrom = insertMember(env_, membersTable_, id_, in);
    // Kept as the base for later edits. Without it writeMember() would read the base at the moment
    // of writing and miss a change made on another workstation in the meantime.
    if (auto v = readStored(env_.db, membersTable_, "NROM", nrom, kMemberColumns)) storedMembers_[nrom] = *v;
    change.finish();
    applyHouseholdUpdate();
    return nrom;
}

// Writes a member only while its row still equals the copy the clerk last saw. A mismatch is put
// to the clerk, and keeping the own values starts another round against the newer row. Returns
// false when the clerk gives way or five rounds pass without a write.
bool ApplicationEditor::writeMember(qint64 nrom, const QVariantList& values) {
    QVariantList mine = values;
    auto known = storedMembers_.find(nrom);
    std::optional<StoredValues> base;
    if (known != storedMembers_.end()) base = known->second;
    else base = readStored(env_.db, membersTable_, "NROM", nrom, kMemberColumns);  // listed after the editor opened
    // Each lost round means that someone wrote again between the read and the update; the limit
    // keeps a busy row from holding the editor in this loop.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The row returns under its old NROM, then the code goes on to the same read-back as a
        // normal update.
        if (!base) {  // deleted on the other workstation, and the clerk keeps it: it goes back
            QVariantList params{nrom, id_};
            params += mine;
            env_.db.exec("INSERT INTO " + Database::table(membersTable_) + " (NROM, NRCRT, " + kMemberColumns.join(", ") +
                             ") VALUES (?,?,?,?,?,?)",
                         params);
        } else if (updateIfUnchanged(env_.db, membersTable_, "NROM", nrom, kMemberColumns, mine, *base) != 1) {
            const std::optional<StoredValues> theirs = readStored(env_.db, membersTable_, "NROM", nrom, kMemberColumns);
            EditConflict c = findConflict(env_.db, membersTable_, "membrul " + base->value("TITULAR").toString(), *base,
                                          theirs, mine);
            // The other side's values become the new base, so the next edit compares with them; if
            // the member was deleted there, its copy goes as well.
            if (resolve(c) != ConflictChoice::KeepMine) {
                if (theirs) storedMembers_[nrom] = *theirs;
                else storedMembers_.erase(nrom);
                return false;
            }
            // Merging comes before the base moves on, and the next round checks that their row has
            // not changed once more.
            if (theirs) mine = mergedValues(c, *theirs, mine);
            base = theirs;
            continue;
        }
        // Read back, not copied from mine, because the column may store a value differently from
        // the way it was passed, and the next comparison needs what the table holds.
        if (auto v = readStored(env_.db, membersTable_, "NROM", nrom, kMemberColumns)) storedMembers_[nrom] = *v;
        return true;
    }
    return false;
}

bool ApplicationEditor::changeMember(qint64 nrom, const MemberInput& in) {
    if (isNew_) {
        // The number of members stays the same, so bufferChanges_ is not raised and the NROM block
        // reserved by save() still fits.
        updateMember(env_.db, membersTable_, nrom, in);
        applyHouseholdUpdate();
        return true;
    }
    seal::SealedChange change(env_.db, env_.w, env_.settings, sealGate_, int(lunacrt_), "Modificare membru");
    if (!change.allowed()) return false;
    const bool written = writeMember(nrom, memberValues(in));
    change.finish();
    applyHouseholdUpdate();
    return written;
}

bool ApplicationEditor::removeMember(const Member& m) {
    if (env_.op.message(kRemoveMemberTitle, removeMemberQuestion(m.titular), BtnDa | BtnNu, KindQuestion) != ResultDa)
        return false;
    if (isNew_) deleteMember(env_.db, membersTable_, m.nrom);
    else {
        seal::SealedChange change(env_.db, env_.w, env_.settings, sealGate_, int(lunacrt_), kRemoveMemberTitle);
        if (!change.allowed()) return false;
        auto known = storedMembers_.find(m.nrom);
        // A member without a copy, listed after the editor opened, is compared with its present
        // values. If it has none, base stays empty and the loop below is passed over.
        std::optional<StoredValues> base =
            known != storedMembers_.end() ? std::optional<StoredValues>(known->second)
                                          : readStored(env_.db, membersTable_, "NROM", m.nrom, kMemberColumns);
        // Removed only while it holds what the clerk saw; a member the other workstation
        // changed is shown first, one it deleted is gone already.
        while (base && deleteIfUnchanged(env_.db, membersTable_, "NROM", m.nrom, *base) != 1) {
            const std::optional<StoredValues> theirs = readStored(env_.db, membersTable_, "NROM", m.nrom, kMemberColumns);
            // Deleted elsewhere in the meantime, which is the result the clerk asked for.
            if (!theirs) break;
            // The empty list stands for our side: a removal has no values of its own to set
            // against theirs.
            EditConflict c = findConflict(env_.db, membersTable_, "membrul " + m.titular, *base, theirs, QVariantList());
            if (resolve(c) != ConflictChoice::KeepMine) {
                storedMembers_[m.nrom] = *theirs;
                change.finish();
                return false;
            }
            // The clerk has now seen these values, so the next delete is tied to them. The loop
            // ends with a delete, a vanished row or a refusal.
            base = theirs;
        }
        storedMembers_.erase(m.nrom);
        change.finish();
    }
    ++bufferChanges_;
    applyHouseholdUpdate();
    return true;
}

// The amount follows the tick: it comes from the loaded brackets when ticked and is zero
// otherwise, replacing whatever amount a stored application had.
void ApplicationEditor::setSolidFuel(bool ticked) {
    form_.supLemne = ticked;
    form_.sumaL = ticked ? aid::Money::lei(aid::loadedBrackets().indL) : aid::Money();
}

void ApplicationEditor::setElectricity(bool ticked) {
    form_.supElectric = ticked;
    form_.sumaE = ticked ? electricitySupplement(env_.op) : aid::Money();
}

// The dialog works on its own copy of the contract, so nothing reaches the form until
// applySupplementResult(). 'G' means gas; any other kind is treated as heating, and both methods
// must agree on that.
SupplementDialogModel ApplicationEditor::supplementDialog(QChar kind) {
    SupplementDialogModel d;
    d.prepare(env_, kind);
    d.load(kind == 'G' ? form_.gas : form_.heat, form_.titE, form_.cnpE);
    return d;
}

// A saved dialog replaces the contract and sets its amount from the loaded brackets; a deleted one
// empties it. Any other result leaves the form as it was.
void ApplicationEditor::applySupplementResult(const SupplementDialogModel& dlg, SupplementResult r) {
    Contract& c = dlg.kind == 'G' ? form_.gas : form_.heat;
    const auto& t = aid::loadedBrackets();
    if (r == SupplementResult::Saved) c = dlg.contract(aid::Money::lei(dlg.kind == 'G' ? t.indG : t.indT));
    else if (r == SupplementResult::Deleted) c = Contract{};
}

// Tidies the form, runs the checks in a fixed order and stops at the first that fails, with a
// warning on its field. No row is written here: on success the editor is marked accepted, and
// writeNewApplication() or writeChangedApplication() does the writing. Counters are touched only
// after the last check, so a refused save uses up no numbers.
bool ApplicationEditor::save() {
    EditorForm& f = form_;
    // 1. Normalise.
    f.nrCam = QString::number(wholeOf(f.nrCam));
    // "4.7" becomes "4" and unreadable text becomes "0", which the member check further down
    // refuses. The operator sees the value that is really used.
    f.nrMembri = QString::number(wholeOf(f.nrMembri));
    f.copii14 = plainNumber(numberOf(f.copii14));
    f.copii18 = plainNumber(numberOf(f.copii18));
    f.venitTotal = plainNumber(numberOf(f.venitTotal));
    f.localit = CleanText(f.localit).left(60);
    f.adresa = CleanText(f.adresa).left(60);
    f.sitProf = CleanText(f.sitProf).left(24);
    if (f.status() != "APROBAT") f.cuModif = false;
    // 2.-5.
    if (!fields::cnpValid(f.cnpSol)) return warn("CNP incorect!", "CNPSol"), false;
    // The comma form shows the warning and still returns false in a single statement; the checks
    // below follow the same pattern.
    if (wholeOf(f.nrCere) == 0) return warn("Numar de cerere incorect!", "Nr_Cere"), false;
    const qint64 year = wholeOf(f.anulDec);
    if (year < 2021 || year > 2300) return warn("Anul este incorect!", "AnulDec"), false;
    const qint64 months = wholeOf(f.nrLuni);
    // The period matters only when heating aid is ticked; without it any number of months passes
    // this check.
    if (f.cuAjut && (months < 1 || months > 5)) return warn("Perioada incorecta pentru Ajutor!", "Nr_Luni"), false;
    // 6.-7. The electricity contract.
    f.furnizor = CleanText(f.furnizor).left(60);
    // Supplier and client code are required once aid or the electricity supplement is asked for.
    // With neither ticked the contract may stay empty.
    const bool electricity = f.cuAjut || f.supElectric;
    if (electricity && f.furnizor.size() < 4) return warn("Lipseste Furnziorul!", "Furnizor"), false;
    f.pod = CleanText(f.pod).left(20);
    f.codClient = CleanText(f.codClient).left(20);
    if (electricity && f.codClient.size() < 3) return warn("Lipseste Cod Client!", "CodClient"), false;
    // 8.-12.
    f.subSemn = CleanText(f.subSemn).left(32);
    if (f.subSemn.isEmpty()) return warn("Lipseste numele si prenumele Subsemnatului!", "SubSemn"), false;
    f.titE = CleanText(f.titE).left(32);
    if (f.titE.isEmpty()) return warn("Lipseste numele si prenumele Titularului!", "TitE"), false;
    // The holder's code may be left out, but one that is given must be valid.
    if (!f.cnpE.isEmpty() && !fields::cnpValid(f.cnpE)) return warn("CNP Titular incorect!", "CNPE"), false;
    if (f.localit.isEmpty()) return warn("Lipseste Localitatea titularului!", "Localit"), false;
    const qint64 members = wholeOf(f.nrMembri);
    if (members < 1) return warn("Numar de membri incorect!", "NrMembri"), false;
    // 13.-15.
    if (reasonShown()) {
        f.motiv = CleanText(f.motiv).left(80);
        if (f.motiv.isEmpty()) return warn("Nu ati scris motivul!", "MotivC"), false;
    }
    // At least one member must not be a child. With 4 members, 2 and 1 children pass because 3 is
    // not above 3, while 2 and 2 are refused.
    if (numberOf(f.copii14) + numberOf(f.copii18) > double(members - 1))
        return warn("Mai multi copii decat membri!", "Copii14"), false;
    const int monthKey = env_.monthKey();
    if (monthKey == 0) return warn("Luna in lucru incorecta!", "NrMembri"), false;
    // 16.-18. The month answers all three at once: the same applicant and the same number
    // (the application itself left out), and the applications of the month among those
    // that list the applicant as a member (the members with this code are few).
    const ResultSet asMember = env_.db.query(
        QStringList{"SELECT NRCRT, TITULAR FROM " + env_.oameni(), "WHERE CNP=? AND CALITATE<>'beneficiar'"},
        {f.cnpSol});
    std::vector<qint64> owners;
    for (int r = 0; r < asMember.rowCount(); ++r) owners.push_back(asMember.integer(r, "NRCRT"));
    const MonthAnswers month =
        askMonth(env_.db, env_.w, monthKey, f.cnpSol, wholeOf(f.nrCere), isNew_ ? kNewApplicationId : id_, owners);
    // The same applicant twice in a month is a question the operator may answer with yes; the same
    // number twice, checked next, is refused outright.
    if (month.sameApplicant &&
        env_.op.message("CNP existent", "Exista deja acest titular in luna aceasta!\rIntroducem totusi cererea asa?",
                        BtnDa | BtnNu, KindWarning) != ResultDa)
        return false;
    if (month.sameNumber) return warn("Mai exista acest numar de cerere in luna aceasta!", "Nr_Cere"), false;
    // owners was filled row by row from asMember, so the same index gives the application and its
    // member. Applications outside the working month are absent from numberOf and are skipped.
    for (int r = 0; r < asMember.rowCount(); ++r) {
        const auto owned = month.numberOf.find(owners[size_t(r)]);
        if (owned == month.numberOf.end()) continue;
        if (env_.op.message("Validare Cerere",
                            "Acest CNP exista la Cererea \r" + QString::number(owned->second) + " la Membrul: " +
                                asMember.text(r, "TITULAR") + "!\rContinuam asa?",
                            BtnDa | BtnNu, KindWarning) != ResultDa)
            return false;
        // One confirmation covers all further matches, so the operator is asked no more than once.
        break;
    }
    // 19. An eligible status must bring aid.
    if (aid::refusedForNoAid(f.status(), double(members), numberOf(f.venitTotal), aid::loadedBrackets())) {
        env_.op.message(aid::kNoAidTitle, aid::kNoAidMessage, BtnOK, KindError);
        return warn(aid::kNoAidHint, "StatutD"), false;
    }
    // Every value must fit its column as the table's layout has it: a value refused by the
    // write after the editor closed would lose the typed application.
    if (const QString column = unstorableColumn(env_.db, env_.w, record()); !column.isEmpty())
        return warn(kValueTooWide, fieldOfColumn(column)), false;
    // A sealed month's application asks the administrator password; a row another
    // workstation changed since it was opened is settled with the clerk before closing.
    if (!sealGate_.allow(isNew_ ? monthKey : int(lunacrt_), caption())) return false;
    // The last step that can still refuse, placed here so that the clerk is not asked about a
    // conflict for a form that would fail another check.
    if (!isNew_ && !checkConflictBeforeAccept()) return false;
    // 20. Accept, taking the write's identifiers with NR_CERE.
    const CounterValues nextNumber{{"NR_CERE", wholeOf(f.nrCere) + 1}};
    // A new application takes NRCRT, IDLOG and a block of NROM, a changed one just IDLOG. Either
    // way NR_CERE is set in the same settings step: after number 120 the next form offers 121.
    if (isNew_) reserved_ = takeNewIds(env_, bufferMemberCount(env_.db, membersTable_), nextNumber);
    else reserved_ = WriteIds{0, 0, 0, UpdateCounters(env_.settings, {{"IDLOG", 1}}, nextNumber).front()};
    // Records which state of the buffer the block was counted for; writeIds() compares it later.
    reserved_->bufferChanges = bufferChanges_;
    if (!localities_.contains(f.localit)) localities_ << f.localit;
    // A reason not yet in the list is added, so it can be chosen next time.
    if (!f.motiv.isEmpty() && reasonShown() && IndexOfName(reasons_, f.motiv) < 0) {
        reasons_ << f.motiv;
        // QSaveFile replaces the old list only on commit, so an interrupted write leaves it whole.
        // A failure here does not stop the save, as the list is merely a convenience.
        QSaveFile file(reasonsFile());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(cp1250::encode(reasons_.join("\r\n") + "\r\n"));
            file.commit();
        }
    }
    // Stopped and rejected applications lose their supplements, and with them the gas and heating
    // supplier data; holders and the electricity contract stay. This waits until all checks have
    // passed, so a refused save does not wipe what was typed.
    if (needsReason(f.status())) {
        f.sumaL = f.sumaE = f.gas.suma = f.heat.suma = aid::Money();
        f.gas.furn.clear();
        f.gas.codcl.clear();
        f.gas.pod.clear();
        f.heat.furn.clear();
        f.heat.codcl.clear();
    }
    accepted_ = true;
    return true;
}

// Compares the stored row with the copy taken at opening and returns whether the save may go on.
// The answer is left in keepTheirs_, kept_ and storedRow_ for the later write, and the first two
// are cleared first so that an earlier attempt has no effect.
bool ApplicationEditor::checkConflictBeforeAccept() {
    keepTheirs_ = false;
    kept_.clear();
    if (!storedRow_) return true;
    const std::optional<StoredValues> now = readStored(env_.db, env_.w.table("Cereri"), "NRCRT", id_, writtenColumns());
    // A row that is gone fails this test as well, so a deletion is put to the clerk like any other
    // change.
    if (now && now->values == storedRow_->values) return true;
    EditConflict c = findConflict(env_.db, env_.w.table("Cereri"), "cererea " + QString::number(wholeOf(form_.nrCere)) +
                                                                     " - " + form_.subSemn,
                                  *storedRow_, now, writtenValues(record()));
    switch (resolve(c)) {
    case ConflictChoice::Cancel:
        return false;
    case ConflictChoice::KeepTheirs:
        // The save counts as accepted although the row will not be written;
        // writeChangedApplication() then only logs the choice.
        keepTheirs_ = true;
        return true;
    case ConflictChoice::KeepMine:
        // The conflict's fields are remembered because writeChanged() starts from a newly built
        // record and has to merge again.
        kept_ = c.fields;
        storedRow_ = now;  // the write goes against their row (none: the row goes back)
        return true;
    }
    return false;
}

// The application's counterpart of writeMember(): an update tied to storedRow_, with up to five
// rounds. Returns false when the clerk does not keep the own values or the rounds run out.
bool ApplicationEditor::writeChanged(const Application& a) {
    const QString cereri = env_.w.table("Cereri");
    QVariantList mine = writtenValues(a);
    // storedRow_ is already the other workstation's row here, so the clerk's earlier answer is
    // applied to it without asking again.
    if (storedRow_ && !kept_.empty()) mine = mergedValues(EditConflict{QString(), false, kept_}, *storedRow_, mine);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!storedRow_) {  // deleted on the other workstation; the clerk keeps the application
            Application back = a;
            insertApplication(env_.db, env_.w, back);
            // The insert stores the record as the form gives it; values merged in from an earlier
            // conflict need this second write.
            if (!kept_.empty() || mine != writtenValues(a))
                updateIfUnchanged(env_.db, cereri, "NRCRT", a.nrcrt, writtenColumns(), mine, StoredValues{});
        } else if (updateIfUnchanged(env_.db, cereri, "NRCRT", a.nrcrt, writtenColumns(), mine, *storedRow_) != 1) {
            // Someone wrote between the save and this write: the same question, against
            // their newer row.
            const std::optional<StoredValues> theirs = readStored(env_.db, cereri, "NRCRT", a.nrcrt, writtenColumns());
            EditConflict c = findConflict(env_.db, cereri, "cererea " + QString::number(a.nrCere) + " - " + a.subsemn,
                                          *storedRow_, theirs, mine);
            if (resolve(c) != ConflictChoice::KeepMine) return false;
            if (theirs) mine = mergedValues(c, *theirs, mine);
            // If the row has been deleted this becomes empty, and the next round takes the insert
            // branch.
            storedRow_ = theirs;
            continue;
        }
        storedRow_ = readStored(env_.db, cereri, "NRCRT", a.nrcrt, writtenColumns());
        return true;
    }
    return false;
}

// Hands out the identifiers for one write. The reservation is emptied as it is read, so a second
// call cannot reuse the same numbers and takes new ones.
ApplicationEditor::WriteIds ApplicationEditor::writeIds() {
    std::optional<WriteIds> r = std::exchange(reserved_, std::nullopt);
    // The usual case: the buffer has not been touched since save(), so the reserved block fits as
    // it is.
    if (r && r->bufferChanges == bufferChanges_) return *r;
    const qint64 members = isNew_ ? bufferMemberCount(env_.db, membersTable_) : 0;
    if (!r) return isNew_ ? takeNewIds(env_, members) : WriteIds{0, 0, 0, TakeCounter(env_.settings, "IDLOG")};
    // A block of 3 is replaced when the buffer now holds 4 members. One member added and one
    // removed leaves 3, and the old block is still used although the change count differs.
    if (r->nroms != members) {  // the buffer changed after the save: another block for its members
        r->nroms = members;
        r->firstNrom = members > 0 ? TakeCounterBlock(env_.settings, "NROM", members) : 0;
    }
    return *r;
}

// Builds the row from the form without writing anything. The column check, the conflict check and
// both writes use it, so they all work from the same conversion of the fields.
Application ApplicationEditor::record() const {
    const EditorForm& f = form_;
    Application a;
    // Still the placeholder for a new application; writeNewApplication() replaces it.
    a.nrcrt = id_;
    a.lunacrt = lunacrt_;
    // Month 10 of 2024 gives 10 + 2024 * 12 = 24298.
    a.lunadec = f.lunaDec + wholeOf(f.anulDec) * 12;
    a.subsemn = f.subSemn;
    a.cnp = f.cnpSol;
    a.localit = f.localit;
    a.adresa = f.adresa;
    a.nrMembri = wholeOf(f.nrMembri);
    a.tvenit = numberOf(f.venitTotal);
    aid::SaveInput in;
    in.statut = f.status();
    in.totalIncome = a.tvenit;
    in.members = double(a.nrMembri);
    in.aidBox = f.cuAjut;
    in.months = wholeOf(f.nrLuni);
    in.sumaL = f.sumaL;
    in.sumaG = f.gas.suma;
    in.sumaT = f.heat.suma;
    in.sumaE = f.sumaE;
    // All amounts come from this one calculation. The aid flag and the months stored below are its
    // results, not the form's own fields, so flag, months and total agree.
    const aid::Amounts m = aid::amountsOnSave(in, aid::loadedBrackets());
    a.venitm = m.venitm.toDouble();
    a.l416 = flag(f.vmg);
    a.asf = flag(f.asf);
    a.cuajut = flag(m.cuajut);
    a.sumal = m.sumaL.toDouble();
    a.titg = f.gas.tit;
    a.cnpg = f.gas.cnp;
    a.furng = f.gas.furn;
    a.codclg = f.gas.codcl;
    a.podg = f.gas.pod;
    a.sumag = m.sumaG.toDouble();
    a.tite = f.titE;
    a.cnpe = f.cnpE;
    a.furne = f.furnizor;
    a.codcle = f.codClient;
    a.pode = f.pod;
    a.sumae = m.sumaE.toDouble();
    a.titt = f.heat.tit;
    a.cnpt = f.heat.cnp;
    a.furnt = f.heat.furn;
    a.codclt = f.heat.codcl;
    a.sumat = m.sumaT.toDouble();
    a.cuantum = m.cuantum.toDouble();
    a.nrLuni = m.nrLuni;
    a.total = m.total.toDouble();
    a.nrCere = wholeOf(f.nrCere);
    a.dataCere = f.dataCere;
    a.statut = f.status();
    a.cumodif = flag(cuModifShown() && f.cuModif);
    // An eligible application stores no reason, even if the form still holds one typed under
    // another status.
    a.motivr = aid::isEligibleStatus(a.statut) ? QString() : f.motiv;
    // The position is held inside the list before it is used as an index: -1 gives the first code
    // and 9 the last.
    a.stciv = QString::fromLatin1(kCivilStatus[size_t(qBound(0, f.stCiv, int(kCivilStatus.size()) - 1))].code);
    a.sitscol = QString::fromLatin1(kSchooling[size_t(qBound(0, f.sitScol, int(kSchooling.size()) - 1))].code);
    a.nrcam = wholeOf(f.nrCam);
    a.asig = flag(f.asig);
    a.copii14 = wholeOf(f.copii14);
    a.copii18 = wholeOf(f.copii18);
    a.sitprof = f.sitProf;
    return a;
}

// Row 15 gives "C15.rtf", or "CS15.rtf" for the short form.
QString applicationFormPath(const Workplace& w, qint64 nrcrt, bool shortForm) {
    return w.dataFile(QString(shortForm ? "CS" : "C") + QString::number(nrcrt) + ".rtf");
}

// Writes an accepted new application: identifiers, seal, row, members, then the log. The order
// matters, because the members need the row's NRCRT and the log should name only an application
// that is fully stored. Returns the new NRCRT.
qint64 writeNewApplication(ApplicationEditor& editor) {
    RegisterEnv& env = editor.env();
    Application a = editor.record();
    const ApplicationEditor::WriteIds ids = editor.writeIds();
    a.nrcrt = ids.nrcrt;
    // The working month is read again at the write and replaces the one noted when the editor
    // opened.
    a.lunacrt = env.monthKey();
    seal::SealedChange change(env.db, env.w, env.settings, editor.sealGate(), int(a.lunacrt), "Adaugare Cerere");
    // Thrown, because the return value is a row number and has no way to say that nothing was
    // stored.
    if (!change.allowed()) throw StorageError("Luna " + MonthText(int(a.lunacrt)) + " este inchisa: cererea nu s-a salvat.");
    StoredValuesNote note(env.w);
    // Must be taken before the insert, since noteMonthWrite() is given the table's state from
    // before this write.
    const FileState before = fileState(env.w.table("Cereri"));
    insertApplication(env.db, env.w, a);
    noteMonthWrite(env.w, int(a.lunacrt), before, {a.nrcrt, a.cnp, a.nrCere});
    note.stored({{"LOCALIT", a.localit}, {"FURNE", a.furne}, {"FURNG", a.furng}, {"FURNT", a.furnt}});
    try {
        moveBufferMembers(env.db, env.w, editor.membersTable(), a.nrcrt, ids.firstNrom);
    } catch (...) {
        // Without its members the row would be a household of nobody: take it back.
        deleteApplication(env.db, env.w, a.nrcrt);
        // Passed on so that the caller learns of the failure; the log entry below is then not
        // written.
        throw;
    }
    change.finish();
    AddLogWithId(env.db, env.w, ids.idlog, "Adaugare Cerere " + QString::number(a.nrCere) + " - " + a.subsemn);
    return a.nrcrt;
}

// Writes an accepted change and returns true only if the row was updated. Keeping the other
// workstation's data and losing the conflict both return false, each with its own log entry.
bool writeChangedApplication(ApplicationEditor& editor) {
    RegisterEnv& env = editor.env();
    const Application a = editor.record();
    const qint64 idlog = editor.writeIds().idlog;
    const QString what = QString::number(a.nrCere) + " - " + a.subsemn;
    // Comes before the seal and the question about old forms, because nothing in the register
    // changes in this case.
    if (editor.keepsTheirs()) {
        AddLogWithId(env.db, env.w, idlog, "Modificare Cerere " + what + ": pastrate datele altui calculator");
        return false;
    }
    seal::SealedChange change(env.db, env.w, env.settings, editor.sealGate(), int(a.lunacrt), "Modificare Cerere");
    if (!change.allowed()) return false;
    const QString full = applicationFormPath(env.w, a.nrcrt), brief = applicationFormPath(env.w, a.nrcrt, true);
    // Asked only when at least one of the two form files exists. Any answer but yes leaves both in
    // place.
    if ((QFile::exists(full) || QFile::exists(brief)) &&
        env.op.message("Modificare Cerere", "\rStergem cererea anterioara?", BtnDa | BtnNu, KindQuestion) == ResultDa) {
        QFile::remove(full);
        QFile::remove(brief);
    }
    StoredValuesNote note(env.w);
    const FileState before = fileState(env.w.table("Cereri"));
    // The month index and the lists of stored values are updated only after a successful write, so
    // they do not take up values that never reached the table.
    if (!editor.writeChanged(a)) {
        AddLogWithId(env.db, env.w, idlog, "Modificare Cerere " + what + ": nesalvata, modificata pe alt calculator");
        return false;
    }
    noteMonthWrite(env.w, int(a.lunacrt), before, {a.nrcrt, a.cnp, a.nrCere});
    note.stored({{"LOCALIT", a.localit}, {"FURNE", a.furne}, {"FURNG", a.furng}, {"FURNT", a.furnt}});
    change.finish();
    AddLogWithId(env.db, env.w, idlog, "Modificare Cerere " + what);
    return true;
}

}  // namespace focuvia::reg
