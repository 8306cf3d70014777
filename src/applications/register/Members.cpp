// Members of an application: list, checks, writes and the household counts.
#include "applications/register/Members.h"

#include "applications/fields/Cnp.h"
#include "applications/register/Application.h"
#include "applications/register/ApplicationStore.h"
#include "applications/register/MonthIndex.h"
#include "core/Helpers.h"

#include <QFile>
#include <cmath>

namespace focuvia::reg {

// Keeps the rows of an application's household: it fills and checks a member's values, writes them
// to a members table and totals the household for the application. The same insert, update, delete
// and list calls serve a new application's buffer and Oameni; the table path and NRCRT passed in
// decide which one is touched. checkMember should run before a write, because it rewrites the
// input into the form the write expects.
QString newMembersBuffer(RegisterEnv& env) {
    const QString path = TempFileName(env.w, "FOm", ".dbf");
    if (path.isEmpty()) return {};
    if (!Database::tableExists(path)) env.db.createTable(path, membersColumns());
    else env.db.exec("DELETE FROM " + Database::table(path));
    return path;
}

// A missing table gives an empty list, the same result as an application without members. NROM
// order is the order of entry, since identifiers count up in the buffer.
std::vector<Member> listMembers(Database& db, const QString& tablePath, qint64 nrcrt) {
    std::vector<Member> out;
    if (tablePath.isEmpty() || !Database::tableExists(tablePath)) return out;
    const ResultSet rs = db.query("SELECT NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE FROM " +
                                      Database::table(tablePath) + " WHERE NRCRT=? ORDER BY NROM",
                                  {nrcrt});
    out.reserve(size_t(rs.rowCount()));
    for (int r = 0; r < rs.rowCount(); ++r)
        out.push_back({rs.integer(r, "NROM"), rs.integer(r, "NRCRT"), rs.text(r, "TITULAR"), rs.text(r, "CNP"),
                       rs.number(r, "VENIT"), rs.text(r, "CALITATE")});
    return out;
}

// Turns typed income into text that incomeValue can read back. A leading point gets a zero first,
// so ".5" is parsed as "0.5"; text that Money cannot read becomes "0" without a message.
static QString incomeText(const QString& typed) {
    bool ok = false;
    QString t = typed.trimmed();
    if (t.startsWith('.')) t.prepend('0');
    const aid::Money m = aid::Money::fromText(t, &ok);
    return ok ? plainNumber(m.toDouble(), 2) : QStringLiteral("0");
}

bool checkMember(RegisterEnv& env, FieldMap& fields, MemberInput& in, std::optional<qint64> memberId) {
    // Both values are rewritten before the first check, so the caller's input is changed even when
    // the result is false.
    in.venit = incomeText(in.venit);
    in.titular = CleanText(in.titular).left(32);
    if (in.titular.isEmpty()) {
        env.op.problemHint("Lipseste numele omului!", fields("Titular"));
        return false;
    }
    if (!fields::cnpValid(in.cnp)) {
        env.op.problemHint("CNP aiurit!", fields("CNP"));
        return false;
    }
    // The members with this code first (few), then which of their applications are of the
    // month: the month as known, without a join that would read the month's rows.
    QStringList sql{"SELECT NRCRT FROM " + env.oameni(), "WHERE CNP=?"};
    QVariantList params{in.cnp};
    // When a member is edited, its own row holds the same code and would be reported as a
    // duplicate of itself.
    if (memberId) {
        sql << "AND NROM<>?";
        params << *memberId;
    }
    const ResultSet rs = env.db.query(sql, params);
    if (rs.isEmpty()) return true;
    std::vector<qint64> owners;
    // The same application can appear here more than once; the lookup by identifier is not
    // affected by repeats.
    for (int r = 0; r < rs.rowCount(); ++r) owners.push_back(rs.integer(r, "NRCRT"));
    const std::map<qint64, qint64> numbers = monthNumbersOf(env.db, env.w, env.monthKey(), owners);
    for (qint64 owner : owners) {
        const auto it = numbers.find(owner);
        // This application is not of the working month, so the code may be used again here.
        if (it == numbers.end()) continue;
        const QDate d = QDate::fromString(
            env.db.scalar("SELECT DATACERE FROM " + env.cereri() + " WHERE NRCRT=?", {owner}).toString(), "yyyy-MM-dd");
        env.op.problemHint("CNP existent la Membru, cererea nr." + QString::number(it->second) + "/" +
                               d.toString("dd.MM.yyyy"),
                           fields("CNP"));
        return false;
    }
    return true;
}

// For an empty list the applicant is offered as first member. Later, "POP ION" gives "POP " with
// the blank kept, ready for the given name; a name without a blank gives nothing.
MemberInput addMemberPrefill(const QString& applicantName, const QString& applicantCode, bool listEmpty) {
    MemberInput in;
    const QString name = CleanText(applicantName);
    if (listEmpty) {
        in.titular = name;
        in.cnp = applicantCode;
    } else {
        const int blank = name.indexOf(' ');
        in.titular = blank < 0 ? QString() : name.left(blank + 1);
    }
    return in;
}

static double incomeValue(const QString& text) { return text.toDouble(); }

// The buffer's next provisional identifier.
static qint64 nextBufferId(Database& db, const QString& bufferPath) {
    const QVariant last = db.scalar("SELECT MAX(NROM) FROM " + Database::table(bufferPath));
    return last.isNull() ? kFirstBufferMemberId : last.toLongLong() + 1;
}

qint64 insertMember(RegisterEnv& env, const QString& tablePath, qint64 nrcrt, const MemberInput& in) {
    // The choice follows nrcrt alone, so tablePath must be the buffer exactly when nrcrt is
    // kNewApplicationId. Provisional members use up no value of the NROM counter.
    const qint64 nrom = nrcrt == kNewApplicationId ? nextBufferId(env.db, tablePath) : env.nextId("NROM");
    env.db.exec(QStringList{"INSERT INTO " + Database::table(tablePath), "(NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE)",
                            "VALUES (?,?,?,?,?,?)"},
                {nrom, nrcrt, in.titular, in.cnp, incomeValue(in.venit), qualities().value(in.calitate)});
    return nrom;
}

void updateMember(Database& db, const QString& tablePath, qint64 nrom, const MemberInput& in) {
    db.exec(QStringList{"UPDATE " + Database::table(tablePath), "SET TITULAR=?,", "CNP=?,", "VENIT=?,", "CALITATE=?",
                        "WHERE NROM=?"},
            {in.titular, in.cnp, incomeValue(in.venit), qualities().value(in.calitate), nrom});
}

void deleteMember(Database& db, const QString& tablePath, qint64 nrom) {
    db.exec("DELETE FROM " + Database::table(tablePath) + " WHERE NROM=?", {nrom});
}

// The buffer is emptied first because the copied rows are numbered from the first provisional
// identifier again. ROW_NUMBER starts at 1, hence the - 1: two members get -999999999 and
// -999999998.
void takeOverMembers(RegisterEnv& env, const QString& bufferPath, qint64 previousId) {
    env.db.exec("DELETE FROM " + Database::table(bufferPath));
    // One statement, so the buffer is written once whatever the size of the household.
    env.db.exec(QStringList{"INSERT INTO " + Database::table(bufferPath), "(NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE)",
                            "SELECT ? + ROW_NUMBER() OVER (ORDER BY NROM) - 1, ?, TITULAR, CNP, VENIT, CALITATE",
                            "FROM " + env.oameni(), "WHERE NRCRT=?", "ORDER BY NROM"},
                {kFirstBufferMemberId, kNewApplicationId, previousId});
}

HouseholdCounts householdCounts(const std::vector<Member>& members, const QDate& date) {
    HouseholdCounts c;
    c.members = int(members.size());
    // 216 months are 18 years and 168 are 14. For 15.11.2023 the limits are 15.11.2005 and
    // 15.11.2009.
    const QDate adult = date.addMonths(-216);
    const QDate fourteen = date.addMonths(-168);
    for (const Member& m : members) {
        // Income is added before the birth date is looked at, so adults and members without a
        // readable birth date still count in the total.
        c.income += aid::Money::fromDouble(m.venit);
        const QDate born = fields::cnpBirthDate(m.cnp);
        if (!born.isValid() || !date.isValid() || born < adult) continue;
        // With those limits, a birth on 16.11.2009 counts in copii14, while 15.11.2009 and
        // 15.11.2005 both count in copii18.
        if (born > fourteen) ++c.copii14;
        else ++c.copii18;
    }
    return c;
}

}  // namespace focuvia::reg
