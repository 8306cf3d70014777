// The values the document models receive: the institution's settings and, for one
// application row, the placeholder pairs of the separate dispositions, the referat and
// the application forms and inquiry, in the order the filler gets them.
#pragma once

#include "applications/aid/Aid.h"
#include "storage/sql/Database.h"

#include <QDate>
#include <QString>
#include <utility>
#include <vector>

namespace focuvia {
class Settings;
}

namespace focuvia::docs {

using Pairs = std::vector<std::pair<QString, QString>>;

// Section SETARI of the shared settings file, as the administration window keeps it.
struct Institution {
    QString judet, codjud, primaria, sirues, primar, viceprimar, contabil, intocmit, director;
    int tiploc = 0;  // 0 commune, 1 town, 2 municipality

    static Institution load(const Settings& settings);
};

QString localityType(int tiploc);     // "COMUNA", "ORASUL", "MUNICIPIUL"
QString localityArticle(int tiploc);  // "comunei ", "orasului ", "municipiului "
// ADRESA trimmed, then ", " and LOCALIT trimmed when LOCALIT is not blank.
QString addressText(const QString& adresa, const QString& localit);
// How a document addresses the applicant, from the first digit of the CNP: odd digits
// (1, 3, 5, 7) are men, even ones women; 9 (a foreign citizen) does not say.
QString addressee(const QString& cnp);  // "domnului", "doamnei", "domnului/doamnei"
// A date column as documents print it, dd.MM.yyyy; an empty column prints empty.
QString dateText(const QVariant& value);
QString wholeNumber(double value);   // "as a whole number"
QString shortNumber(double value);   // "as text": shortest decimal form, "." separator
QString twoDecimals(double value);   // "0.00"

// One row of a result that holds the columns of Cereri.
struct Row {
    const ResultSet& rs;
    int r;
    QString text(const char* column) const { return rs.text(r, column); }
    double number(const char* column) const { return rs.number(r, column); }
    QVariant value(const char* column) const { return rs.value(r, column); }
};

// The pairs of a separate disposition (the same for all four models). data01 is the
// date "Ajutorul se acorda incepand cu" of the listing dialog.
// Every one of them ends with [CALCUL], the short form of the application's calculation
// sheet (the referat and the forms with the bracket table the program has loaded).
Pairs dispositionPairs(const Row& row, const Institution& inst, const QDate& data01,
                       const aid::BracketTable& brackets);
// The columns of Cereri the pairs of a disposition read, as a select list.
extern const char* const kDispositionColumns;
// Their positions in a result (a ResultSet or KeptRows), found once for all its rows; -1
// for a column the result lacks.
struct DispositionColumns {
    template <class Rows>
    explicit DispositionColumns(const Rows& rows);
    int nrDisp, nrCere, dataCere, cuantum, dataDisp, cnp, subsemn, adresa, localit, motivr, nrLuni, total, cuajut,
        sumaL, sumaG, sumaE, sumaT;
    aid::AmountColumns amounts;
};
// The same pairs for row r of rows; without `calculation` [CALCUL] is left empty (for a
// model that cannot show it).
template <class Rows>
Pairs dispositionPairs(const Rows& rows, int r, const DispositionColumns& columns, const Institution& inst,
                       const QDate& data01, const aid::BracketTable& brackets, bool calculation = true);
Pairs referatPairs(const Row& row, const Institution& inst);

// The members of an application as the forms list them.
struct Member {
    QString titular, cnp;
    double venit = 0;
};
struct FormMembers {
    std::vector<Member> children, adults;  // in TITULAR order
    std::vector<Member> partners;          // the first one is used
};
// SUBSEMN (or TITULAR) split at its first blank: surname, first names.
std::pair<QString, QString> splitName(const QString& name);
Pairs formPairs(const Row& row, const Institution& inst, const QDate& today, const FormMembers& members);

}  // namespace focuvia::docs
