// One application ("cerere") of the register: a row of Cereri as the editor, the register
// and the month copy handle it, with the lists that give its codes their names.
#pragma once

#include "storage/sql/Database.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>

namespace focuvia::reg {

// A row of Cereri. Money and counts keep the column's own unit (lei, whole numbers).
struct Application {
    qint64 nrcrt = 0;      // row identifier, counter "NRCRT"
    qint64 lunadec = 0;    // first month of aid, month key
    qint64 lunacrt = 0;    // working month the row belongs to; 1 and 2: imported
    QString subsemn;       // applicant's name
    QString cnp;           // applicant's code
    QString localit;       // locality
    QString adresa;        // street address
    qint64 nrMembri = 0;   // household members
    double tvenit = 0;     // total net income
    double venitm = 0;     // income per member
    QString l416;          // "X": minimum guaranteed income
    QString asf;           // "X": family support allowance
    QString cuajut;        // "X": heating aid granted
    double sumal = 0;      // solid-fuel supplement
    QString titg, cnpg, furng, codclg, podg;  // gas contract
    double sumag = 0;
    QString tite, cnpe, furne, codcle, pode;  // electricity contract
    double sumae = 0;
    QString titt, cnpt, furnt, codclt;        // district-heating contract
    double sumat = 0;
    double cuantum = 0;    // monthly aid
    qint64 nrLuni = 0;     // months of aid
    double total = 0;      // nrLuni x cuantum
    QString nrDisp;        // disposition number
    qint64 nrCere = 0;     // application number
    QDate dataCere;        // application date
    QDate dataDisp;        // disposition date
    QString statut;        // APROBAT, MODIFICAT, INCETAT, RESPINS
    QString cumodif;       // "X": approval modifying an earlier one
    QString motivr;        // reason of a stop or rejection
    QString stciv;         // civil-status code
    QString sitscol;       // schooling code
    qint64 nrcam = 0;      // rooms
    QString asig;          // "X": dwelling insured
    qint64 copii14 = 0;    // children up to 14
    qint64 copii18 = 0;    // children 14 to 18
    QString sitprof;       // professional situation

    // Reads row r of a result that holds the columns of Cereri (SELECT *).
    static Application fromResult(const ResultSet& rs, int r);
};

// Status values, in the order of the editor's list (the first is the initial choice).
inline const QStringList& statuses() {
    static const QStringList s{"APROBAT", "MODIFICAT", "INCETAT", "RESPINS"};
    return s;
}
// APROBAT and MODIFICAT carry amounts.
inline bool isEligibleStatus(const QString& s) { return s == "APROBAT" || s == "MODIFICAT"; }
// INCETAT and RESPINS need a reason and lose their supplements.
inline bool needsReason(const QString& s) { return s == "INCETAT" || s == "RESPINS"; }

struct NamedCode {
    const char* name;
    const char* code;
};
inline constexpr std::array<NamedCode, 6> kCivilStatus{{{"Casatorit /a", "C"},
                                                        {"Necasatorit /a ", "N"},
                                                        {"Uniune consensuala ", "UC"},
                                                        {"Despartit /a in fapt", "DF"},
                                                        {"Vaduv /a", "V"},
                                                        {"Divortat /a", "D"}}};
inline constexpr std::array<NamedCode, 5> kSchooling{{{"Fara studii ", "FS"},
                                                      {"Studii generale", "G"},
                                                      {"Studii medii", "M"},
                                                      {"Studii superioare", "S"},
                                                      {"Calificari", "C"}}};
inline const QStringList& professionSuggestions() {
    static const QStringList s{"salariat", "pensionar", "somer", "student", "independent",
                               "lucrator agricol", "lucrator ocazional", "elev",
                               "indemnizatie handicap", "fara venituri"};
    return s;
}
// Member qualities, in the order of the member dialog's list (the first is the default).
inline const QStringList& qualities() {
    static const QStringList s{"beneficiar", "partener", "adult", "copil"};
    return s;
}

// Position of a stored code in a code list; 0 when unknown (the list's first entry),
// as a list that cannot find a code keeps its first choice.
template <size_t N>
int codePosition(const std::array<NamedCode, N>& list, const QString& code) {
    for (size_t i = 0; i < N; ++i)
        if (code == QLatin1String(list[i].code)) return int(i);
    return 0;
}

// "X" for a ticked box, empty otherwise.
inline QString flag(bool on) { return on ? QStringLiteral("X") : QString(); }

// The plain decimal form of a number: no exponent, no trailing zeros, "." separator.
QString plainNumber(double value, int maxDecimals = 4);
// A monthly amount as the editor shows it beside its supplement: the stored value (the
// columns keep two decimals) without rounding, "30 lei/luna", "30.5 lei/luna".
QString leiPerMonth(double amount);

}  // namespace focuvia::reg
