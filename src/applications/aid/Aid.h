// The heating aid and the energy supplements of an application.
//
// The aid comes from the household's net income per member, looked up in a table of
// eleven income brackets (rows 1-10 for every household, row 11 only for a person living
// alone); the four supplements are fixed monthly amounts. The table and the supplement
// amounts live in the shared settings file, section SETARI ("Lim1".."Lim11",
// "Cu1".."Cu11", "IndL", "IndG", "IndT", "IndE", "IndE2"); the program loads them at
// start-up and again each time the administration window closes, and every computation
// uses the values loaded (loadedBrackets()).
//
// Everything here except recalculateMonth() is a pure function: the editor's save, the
// register's month-wide change of the number of months and the copy into another month
// call these rules on an Amounts value and write the result with their own statements.
#pragma once

#include "applications/aid/Money.h"

#include <QString>
#include <array>
#include <functional>

namespace focuvia {
class Database;
class Operator;
class ResultSet;
class Settings;
struct Workplace;
}  // namespace focuvia

namespace focuvia::aid {

inline constexpr int kBracketRows = 11;

// The bracket table and the supplement amounts as the administration window holds them.
// Limits and amounts are kept as the texts of their fields (a stored "1386.5" stays
// "1386.5"); a text that does not read as a number counts as 0 everywhere. Amounts are
// used cut to whole lei. Supplements are whole lei.
class BracketTable {
public:
    BracketTable();  // the defaults: 200/500 320/450 440/400 560/350 680/300 920/250
                     // 1040/200 1160/150 1280/100 1386/50, person alone 2053/50; 20 10 10 30 70
    static BracketTable defaults() { return BracketTable(); }

    // row is 1..11.
    const QString& limitText(int row) const { return limitText_[row - 1]; }
    const QString& amountText(int row) const { return amountText_[row - 1]; }
    void setLimitText(int row, const QString& text);
    void setAmountText(int row, const QString& text);
    double limit(int row) const { return limit_[row - 1]; }    // the text's value, 0 when not a number
    qint64 amount(int row) const { return amount_[row - 1]; }  // the text's value cut to whole lei

    qint64 indL = 20;   // SUMAL, solid or oil fuels
    qint64 indG = 10;   // SUMAG, natural gas
    qint64 indT = 10;   // SUMAT, district heating
    qint64 indE = 30;   // SUMAE when electric energy is not the only energy source
    qint64 indE2 = 70;  // SUMAE when electric energy is the only energy source

    bool operator==(const BracketTable&) const = default;

private:
    std::array<QString, kBracketRows> limitText_, amountText_;
    std::array<double, kBracketRows> limit_{};
    std::array<qint64, kBracketRows> amount_{};
};

// A value cut to a whole number (towards zero), kept inside +-9e15; 0 when not a number.
qint64 cutToWhole(double v);

// Fills the table from section SETARI of the shared settings file: a limit or amount key
// that is absent leaves its field as it is, a present one is taken as its stored text; a
// supplement key is read as a number cut to whole lei, and one that is absent or does not
// read as a number keeps the current value.
void loadBracketTable(const Settings& settings, BracketTable& table);

// Writes the 27 values in number form, each limit then each amount row by row, then the
// supplements (what the administration window's save does). false when a write failed.
bool saveBracketTable(const Settings& settings, const BracketTable& table);

// The values the program currently uses. Start-up and the closing of the administration
// window call reloadBrackets(); until then they are the defaults.
BracketTable& loadedBrackets();
void reloadBrackets(const Settings& settings);  // loadBracketTable(settings, loadedBrackets())

// The statuses that carry amounts: "APROBAT" and "MODIFICAT".
bool isEligibleStatus(const QString& statut);

// The monthly heating aid in whole lei. 0 when not eligible, when members is 0, and above
// Lim11; a person alone between Lim10 (exclusive) and Lim11 (inclusive) gets Cu11;
// otherwise the first row 1..10, in row order, whose limit is not below the income per
// member (a double quotient) gives its amount; no such row gives 0. The limits are not
// required to ascend.
qint64 aidAmount(qint64 members, bool eligible, double totalIncome, const BracketTable& table);

// Why aidAmount gives what it gives: the rule that decided and, for a bracket row, the row,
// its limit and the limit of the row before it. aidAmount is chooseBracket(...).amount.
enum class BracketRule {
    NotEligible,     // the status carries no aid
    NoMembers,       // no members, nothing to divide by
    AboveLastLimit,  // income per member above Lim11: nobody gets aid
    PersonAlone,     // one member above Lim10 and within Lim11: Cu11
    Row,             // the first row 1..10 whose limit is not below the income per member
    NoRow,           // a family above Lim10 (or no row qualifies)
};
struct BracketChoice {
    BracketRule rule = BracketRule::NotEligible;
    double perMember = 0;       // totalIncome / members (0 when there are no members)
    int row = 0;                // 1..11 for Row and PersonAlone
    double limit = 0;           // Lim of that row (Lim11 for AboveLastLimit and PersonAlone)
    double previousLimit = 0;   // Lim of the row before (Lim10 for PersonAlone); 0 for row 1
    qint64 amount = 0;          // the aid in whole lei
};
BracketChoice chooseBracket(qint64 members, bool eligible, double totalIncome, const BracketTable& table);

inline qint64 aidAmount(qint64 members, bool eligible, double totalIncome) {
    return aidAmount(members, eligible, totalIncome, loadedBrackets());
}

// The letter of the first row 1..11 whose amount (cut to whole lei) equals amount: 'a'
// for row 1 .. 'k' for row 11; 'j' when none matches.
QChar bracketLetter(qint64 amount, const BracketTable& table);
inline QChar bracketLetter(qint64 amount) { return bracketLetter(amount, loadedBrackets()); }

// The amount fields of one application row (table Cereri).
struct Amounts {
    QString statut;        // STATUT
    double tvenit = 0;     // TVENIT, total net monthly income of the household
    qint64 nrMembri = 0;   // NR_MEMBRI
    Money venitm;          // VENITM, income per member to four decimals
    bool cuajut = false;   // CUAJUT "X"
    Money cuantum;         // CUANTUM, whole lei
    qint64 nrLuni = 0;     // NR_LUNI, 0..5
    Money total;           // TOTAL = NR_LUNI x CUANTUM
    Money sumaL, sumaG, sumaT, sumaE;  // SUMAL, SUMAG, SUMAT, SUMAE

    bool operator==(const Amounts&) const = default;
};

// What the application editor hands to the save.
struct SaveInput {
    QString statut;          // the status chosen
    double totalIncome = 0;  // VenitTotal
    double members = 0;      // NrMembri (cut to a whole number)
    bool aidBox = false;     // "Ajutor de incalzire energie Electrica" ticked
    qint64 months = 0;       // Nr_Luni, 0..5
    Money sumaL, sumaG, sumaT, sumaE;  // the supplements the editor holds
};

// The amounts written by the editor's insert or update: VENITM = income / members (to four
// decimals; 0 for no members), CUANTUM = aidAmount (0 when the aid box is not ticked),
// CUAJUT = the aid box, NR_LUNI = months, TOTAL = NR_LUNI x CUANTUM, the supplements as
// held, all four 0 for "INCETAT" and "RESPINS".
Amounts amountsOnSave(const SaveInput& in, const BracketTable& table);
// amountsOnSave with the reasons: amountsOnSave(in, t) is explainSave(in, t).amounts.
struct SaveExplanation {
    Amounts amounts;
    BracketChoice bracket;            // the aid of the bracket table, before the aid box
    bool aidBox = false;              // CUANTUM is the bracket's amount only with the box ticked
    bool supplementsCleared = false;  // "INCETAT" / "RESPINS": the four supplements set to 0
};
SaveExplanation explainSave(const SaveInput& in, const BracketTable& table);

// The editor refuses to save an eligible application that gets no aid (whatever the aid
// box says): true when the status is eligible and aidAmount(members, yes, income) is 0.
bool refusedForNoAid(const QString& statut, double members, double totalIncome, const BracketTable& table);
inline constexpr const char* kNoAidTitle = "Memorare Cerere";
inline constexpr const char* kNoAidMessage = "\rCererea NU se incadreaza pentru ajutor!";
inline constexpr const char* kNoAidHint = "Cererea NU poate fi APROBATA!";

// The number of months changed for the whole month to d (0..5): an eligible row gets
// CUAJUT when d is not 0 and loses it when d is 0; every row gets NR_LUNI = d and
// TOTAL = d x CUANTUM. CUANTUM is not recomputed.
void applyMonthsChange(Amounts& row, qint64 d);

// A row copied into another month: NR_LUNI one less (not below 0), CUAJUT cleared where
// it becomes 0, TOTAL = NR_LUNI x CUANTUM; CUANTUM and the supplements unchanged.
void applyCopyToNextMonth(Amounts& row);

// One row of the batch recomputation: the aid from the current table (an amount of 1 leu
// or less, or no months, is no aid: CUAJUT empty, CUANTUM 0), TOTAL = NR_LUNI x CUANTUM,
// and each supplement already granted (> 0) set to its current amount, SUMAE to IndE2
// when it is the row's only supplement, else IndE. VENITM, NR_LUNI, STATUT stay.
void recalculateRow(Amounts& row, const BracketTable& table);
// recalculateRow with the reasons: recalculateRow(row, t) sets row to
// explainRecalculation(row, t).amounts.
struct RecalcExplanation {
    Amounts amounts;
    BracketChoice bracket;
    bool aidDropped = false;      // an amount of 1 leu or less, or no months: no aid
    bool electricOnly = false;    // SUMAE was the row's only supplement: IndE2, else IndE
};
RecalcExplanation explainRecalculation(const Amounts& row, const BracketTable& table);

// Recomputes every application of the working month, row by row, with the progress window
// ("Recalculez cererile...", one step each 100 rows), then the log entry "Recalculare
// cereri." and the message "Recalcularea s-a incheiat cu succes!". A working month text
// shorter than 7 characters gets the error "Alegeti mai intai o luna de la butonul
// Perioada!" and changes nothing. Storing the administration window's values first is
// that window's part. A storage error is shown with its own text. Returns the number of
// rows recomputed, or -1 when it did not run to its end.
int recalculateMonth(Database& db, const Workplace& workplace, Operator& op, const BracketTable& table,
                     const QString& workingMonth);

// The two steps of recalculateMonth without the operator: the month's rows as read (with
// their position in the table), then each row recomputed and the changed ones written
// back, a block of 1000 rows per statement; every100 runs after each hundredth row. A row
// is written only while it still holds the values it was computed from, compared in the
// same locked statement: a row changed in between by another workstation is read again
// and computed from its new values (counted in *redone), a row that is no longer at its
// position (the table was packed in between) is found by its NRCRT, and a row deleted or
// moved to another month in between is left as it is. Storage errors throw StorageError.
// The amount fields of row r of a result that holds the Cereri columns of Amounts by name.
Amounts amountsOfRow(const ResultSet& rows, int r);
// The positions of those columns in a result, found once for all its rows (-1 for a
// column the result lacks), and the amounts of row r by them when complete().
// Rows: a ResultSet or KeptRows.
struct AmountColumns {
    template <class Rows>
    explicit AmountColumns(const Rows& rows);
    bool complete() const;
    int statut, tvenit, nrMembri, nrLuni, cuajut, cuantum, total, sumaL, sumaG, sumaT, sumaE;
};
template <class Rows>
Amounts amountsOfRow(const Rows& rows, int r, const AmountColumns& c);
ResultSet readMonthForRecalc(Database& db, const Workplace& workplace, int monthKey);
int recalculateRows(Database& db, const Workplace& workplace, const BracketTable& table, int monthKey,
                    const ResultSet& rows, const std::function<void()>& every100 = {}, int* redone = nullptr);
// The closing message: "Recalcularea s-a incheiat cu succes!" and, on a line of its own,
// how many applications were recomputed and how many of them were redone after a change
// made in between.
inline QString recalcDoneText(int done, int redone) {
    return QStringLiteral("Recalcularea s-a incheiat cu succes!\rCereri recalculate: %1, dintre care refacute dupa o "
                          "modificare facuta intre timp: %2.")
        .arg(done)
        .arg(redone);
}
inline constexpr const char* kRecalcTitle = "Recalculare cereri";

}  // namespace focuvia::aid
