// Household members of an application: the member list of the editor, the member dialog's
// checks, add / change / remove, taking over a previous application's members, and the
// "Actualizare in cerere" counts. A new application keeps its members in a buffer table
// (NRCRT -2) until it is saved; an existing one works on Oameni directly.
//
// The buffer's rows carry provisional identifiers (negative, so they never equal a
// member of Oameni); the save takes their NROM values from the counter in one block and
// the move into Oameni renumbers them in the buffer's order.
#pragma once

#include "applications/aid/Money.h"
#include "applications/register/RegisterEnv.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace focuvia::reg {

inline constexpr qint64 kNewApplicationId = -2;
// The first provisional identifier of a members buffer (the next ones count up from it;
// ten characters, the width of NROM).
inline constexpr qint64 kFirstBufferMemberId = -999999999;

struct Member {
    qint64 nrom = 0;
    qint64 nrcrt = 0;
    QString titular;
    QString cnp;
    double venit = 0;
    QString calitate;
};

// A fresh members buffer: TempFileName("FOm", ".dbf"), created with the layout of Oameni
// when the file does not exist. Empty when no name could be had.
QString newMembersBuffer(RegisterEnv& env);

// The members of an application in a members table, ordered by NROM.
std::vector<Member> listMembers(Database& db, const QString& tablePath, qint64 nrcrt);

// The member dialog's values.
struct MemberInput {
    QString titular;
    QString cnp;
    QString venit = "0";   // the income field's text
    int calitate = 0;      // position in qualities()
};

// The dialog's "Memoreaza": income to plain decimal form and name through CleanText (both
// written back into in), then "Lipseste numele omului!" at "Titular", "CNP aiurit!" at
// "CNP", and the search among the members of the working month's applications (the member
// itself left out when memberId is given): "CNP existent la Membru, cererea nr." + number
// + "/" + date at "CNP". true when the member may be saved.
bool checkMember(RegisterEnv& env, FieldMap& fields, MemberInput& in, std::optional<qint64> memberId);

// The prefill of "Adauga membru": the applicant's name and code for the first member,
// the family name (up to and including the first blank) and no code for the others.
MemberInput addMemberPrefill(const QString& applicantName, const QString& applicantCode, bool listEmpty);

// Writes a new member and returns its NROM: in Oameni NROM comes from the counter; in a
// members buffer (nrcrt kNewApplicationId) it is the buffer's next provisional identifier.
qint64 insertMember(RegisterEnv& env, const QString& tablePath, qint64 nrcrt, const MemberInput& in);
void updateMember(Database& db, const QString& tablePath, qint64 nrom, const MemberInput& in);
void deleteMember(Database& db, const QString& tablePath, qint64 nrom);
inline constexpr const char* kRemoveMemberTitle = "Stergere Membru";
inline QString removeMemberQuestion(const QString& name) { return "Stergeti pe " + name + " ?"; }

// Empties the buffer and copies into it the members of application previousId, in their
// NROM order, with provisional identifiers and NRCRT -2.
void takeOverMembers(RegisterEnv& env, const QString& bufferPath, qint64 previousId);

// "Actualizare in cerere": number of members, total income, and the children counts by
// birth date against the application date.
struct HouseholdCounts {
    int members = 0;
    aid::Money income;
    int copii14 = 0;  // born after date - 14 years
    int copii18 = 0;  // born after date - 18 years (that day included), up to date - 14 years
};
HouseholdCounts householdCounts(const std::vector<Member>& members, const QDate& applicationDate);

}  // namespace focuvia::reg
