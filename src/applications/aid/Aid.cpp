// The heating aid, the supplements and their field rules.
#include "applications/aid/Aid.h"

#include "applications/fields/NumericRules.h"

#include <cmath>
#include <limits>

namespace focuvia::aid {

namespace {

// Turns a household's income per member into a monthly aid through the bracket table, and derives
// the amount fields of an application row from it. chooseBracket holds the decision and records
// the rule that led to it; the save, the refusal check and the recalculation all go through it, so
// they agree on the aid. The explain functions build the full result, and amountsOnSave and
// recalculateRow keep only its amounts. The month change and the month copy reuse the stored
// CUANTUM without consulting the table.
constexpr int kDefaultLimits[kBracketRows] = {200, 320, 440, 560, 680, 920, 1040, 1160, 1280, 1386, 2053};
constexpr int kDefaultAmounts[kBracketRows] = {500, 450, 400, 350, 300, 250, 200, 150, 100, 50, 50};

}  // namespace

qint64 cutToWhole(double v) {
    if (!std::isfinite(v)) return 0;
    const double t = std::trunc(v);
    // The clamp comes before the cast because converting a double outside the qint64 range is
    // undefined; 9e15 is also small enough for a double to hold exactly.
    if (t >= 9.0e15) return qint64(9.0e15);
    if (t <= -9.0e15) return -qint64(9.0e15);
    return qint64(t);
}

BracketTable::BracketTable() {
    // Read once: every calculation sheet starts from a default table (one per document of
    // a run of dispositions), and the texts are shared, not copied.
    struct Defaults {
        std::array<QString, kBracketRows> limitText, amountText;
        std::array<double, kBracketRows> limit{};
        std::array<qint64, kBracketRows> amount{};
    };
    static const Defaults d = [] {
        Defaults out;
        for (int r = 0; r < kBracketRows; ++r) {
            out.limitText[size_t(r)] = QString::number(kDefaultLimits[r]);
            out.amountText[size_t(r)] = QString::number(kDefaultAmounts[r]);
            // The defaults go through the same parsing as the setters, so a default table equals
            // one whose fields were set to the same texts.
            out.limit[size_t(r)] = fields::numericFValue(out.limitText[size_t(r)]);
            out.amount[size_t(r)] = cutToWhole(fields::numericFValue(out.amountText[size_t(r)]));
        }
        return out;
    }();
    limitText_ = d.limitText;
    amountText_ = d.amountText;
    limit_ = d.limit;
    amount_ = d.amount;
}

void BracketTable::setLimitText(int row, const QString& text) {
    limitText_[row - 1] = text;
    limit_[row - 1] = fields::numericFValue(text);
}

void BracketTable::setAmountText(int row, const QString& text) {
    amountText_[row - 1] = text;
    amount_[row - 1] = cutToWhole(fields::numericFValue(text));
}

bool isEligibleStatus(const QString& statut) {
    const QString s = statut.trimmed();
    return s == QLatin1String("APROBAT") || s == QLatin1String("MODIFICAT");
}

BracketChoice chooseBracket(qint64 members, bool eligible, double totalIncome, const BracketTable& table) {
    BracketChoice c;
    // Filled in before the eligibility test, so a refused status still reports its income per
    // member.
    if (members != 0) c.perMember = totalIncome / double(members);
    if (!eligible) return c;
    if (members == 0) {
        c.rule = BracketRule::NoMembers;
        return c;
    }
    const double p = c.perMember;
    // Tested before the rows, so it holds for every household size and whatever the order of the
    // limits.
    if (p > table.limit(11)) {
        c.rule = BracketRule::AboveLastLimit;
        c.limit = table.limit(11);
        return c;
    }
    // With the defaults, one member with 1500 is above 1386 and within 2053, so row 11 gives 50.
    // At 1386 or less a person alone falls through to the ordinary rows.
    if (members == 1 && p > table.limit(10)) {
        c.rule = BracketRule::PersonAlone;
        c.row = 11;
        c.limit = table.limit(11);
        c.previousLimit = table.limit(10);
        c.amount = table.amount(11);
        return c;
    }
    // The first match wins, so row order decides when limits do not ascend. With the defaults, 3
    // members and 1000 give 333.33: above 320, within 440, hence row 3 and 400.
    for (int r = 1; r <= 10; ++r)
        if (p <= table.limit(r)) {
            c.rule = BracketRule::Row;
            c.row = r;
            c.limit = table.limit(r);
            c.previousLimit = r > 1 ? table.limit(r - 1) : 0.0;
            c.amount = table.amount(r);
            return c;
        }
    c.rule = BracketRule::NoRow;
    c.limit = table.limit(10);
    return c;
}

qint64 aidAmount(qint64 members, bool eligible, double totalIncome, const BracketTable& table) {
    return chooseBracket(members, eligible, totalIncome, table).amount;
}

QChar bracketLetter(qint64 amount, const BracketTable& table) {
    // Equal amounts resolve to the earlier row: with the defaults 50 stands in rows 10 and 11 and
    // gives 'j', never 'k'.
    for (int r = 1; r <= kBracketRows; ++r)
        if (table.amount(r) == amount) return QChar('a' + r - 1);
    return QChar('j');
}

SaveExplanation explainSave(const SaveInput& in, const BracketTable& table) {
    SaveExplanation e;
    Amounts& a = e.amounts;
    a.statut = in.statut;
    a.tvenit = in.totalIncome;
    const qint64 members = cutToWhole(in.members);
    a.nrMembri = members;
    a.venitm = in.members != 0 ? Money::fromDouble(in.totalIncome / in.members) : Money{};
    const bool eligible = isEligibleStatus(in.statut);
    // The bracket is worked out even when the aid box is not ticked, so the explanation can show
    // the aid that CUANTUM leaves out.
    e.bracket = chooseBracket(members, eligible, in.totalIncome, table);
    e.aidBox = in.aidBox;
    a.cuantum = in.aidBox ? Money::lei(e.bracket.amount) : Money{};
    a.cuajut = in.aidBox;
    a.nrLuni = in.months;
    a.total = a.cuantum * a.nrLuni;
    const QString s = in.statut.trimmed();
    if (s == QLatin1String("INCETAT") || s == QLatin1String("RESPINS")) {
        a.sumaL = a.sumaG = a.sumaT = a.sumaE = Money{};
        e.supplementsCleared = true;
    } else {
        a.sumaL = in.sumaL;
        a.sumaG = in.sumaG;
        a.sumaT = in.sumaT;
        a.sumaE = in.sumaE;
    }
    return e;
}

Amounts amountsOnSave(const SaveInput& in, const BracketTable& table) { return explainSave(in, table).amounts; }

bool refusedForNoAid(const QString& statut, double members, double totalIncome, const BracketTable& table) {
    return isEligibleStatus(statut) && aidAmount(cutToWhole(members), true, totalIncome, table) == 0;
}

void applyMonthsChange(Amounts& row, qint64 d) {
    // A row whose status is not eligible keeps its CUAJUT as it was; only its months and total
    // follow d.
    if (isEligibleStatus(row.statut)) row.cuajut = d != 0;
    row.total = row.cuantum * d;
    row.nrLuni = d;
}

void applyCopyToNextMonth(Amounts& row) {
    // A row with 1 month left goes to 0, loses CUAJUT and gets a total of 0; a row already at 0
    // stays there.
    row.nrLuni = std::max<qint64>(0, row.nrLuni - 1);
    if (row.nrLuni == 0) row.cuajut = false;
    row.total = row.cuantum * row.nrLuni;
}

RecalcExplanation explainRecalculation(const Amounts& before, const BracketTable& table) {
    RecalcExplanation e;
    e.amounts = before;
    Amounts& row = e.amounts;
    // Summed before the supplements are overwritten below, because the test for electric energy
    // alone must compare the amounts as they were granted.
    const Money s = row.sumaL + row.sumaG + row.sumaE + row.sumaT;
    e.bracket = chooseBracket(row.nrMembri, isEligibleStatus(row.statut), row.tvenit, table);
    qint64 c = e.bracket.amount;
    row.cuajut = c > 1 && row.nrLuni != 0;
    // Set only when the table gave an amount that is then withheld; a bracket result of 0 is no
    // aid to begin with and does not count as dropped.
    e.aidDropped = !row.cuajut && c != 0;
    if (!row.cuajut) c = 0;
    row.cuantum = Money::lei(c);
    row.total = row.cuantum * row.nrLuni;
    if (row.sumaL > Money{}) row.sumaL = Money::lei(table.indL);
    if (row.sumaG > Money{}) row.sumaG = Money::lei(table.indG);
    if (row.sumaT > Money{}) row.sumaT = Money::lei(table.indT);
    // SUMAE equal to the old sum means the others added nothing. SUMAE 30 alone gives 30 == 30 and
    // takes indE2; with SUMAL 20 beside it the sum is 50, so indE applies.
    e.electricOnly = row.sumaE > Money{} && row.sumaE == s;
    if (row.sumaE > Money{}) row.sumaE = Money::lei(e.electricOnly ? table.indE2 : table.indE);
    return e;
}

void recalculateRow(Amounts& row, const BracketTable& table) { row = explainRecalculation(row, table).amounts; }

}  // namespace focuvia::aid
