// The check of a month before reporting (see Verify.h).
#include "reports/verify/Verify.h"

#include "applications/fields/Cnp.h"
#include "applications/register/Members.h"
#include "core/Helpers.h"
#include "core/Operator.h"
#include "core/Settings.h"
#include "periods/months/Months.h"
#include "reports/agency/AjpisReport.h"
#include "reports/statement/PaymentStatement.h"
#include "reports/suppliers/SupplierReports.h"
#include "reports/treasury/TreasuryReport.h"
#include "storage/ChangeLog.h"
#include "storage/sql/Database.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <climits>
#include <map>

namespace focuvia::verify {
namespace {

// What a problem line quotes of an application. It is kept by NRCRT so that the later passes over
// members and shared codes can name the application; nrCere is the number the operator sees.
struct Row {
    qint64 nrcrt = 0, nrCere = 0;
    QString name;
};

// One supplement kind: its amount and the fields a supplier needs for it.
struct Supplement {
    // Column of the amount. Zero or less switches off the other checks of this supplement for the
    // row.
    const char* amount;
    const char* label;
    // Column of the holder's CNP. It may stay blank; only a filled one is checked.
    const char* holderCnp;
    QList<std::pair<const char*, const char*>> needed;  // column, what it is
    // Part of the key under which codes are compared, so the same code at two suppliers is not a
    // clash.
    const char* supplier;
    QList<std::pair<const char*, const char*>> unique;  // codes one household holds alone
};

// Built once and shared by reference. The columns are read by name from the full application row,
// so a new entry needs columns that exist in Cereri. SUMAL has no entry: the wood supplement
// passes without supplier, code or holder checks.
const QList<Supplement>& supplements() {
    static const QList<Supplement> s{
        {"SUMAG", "gaze naturale", "CNPG",
         {{"FURNG", "furnizorul"}, {"CODCLG", "codul de client"}, {"PODG", "codul locului de consum (POD)"}},
         "FURNG", {{"CODCLG", "codul de client"}, {"PODG", "codul POD"}}},
        {"SUMAE", "energie electrica", "CNPE",
         {{"FURNE", "furnizorul"}, {"CODCLE", "codul de client"}, {"PODE", "codul locului de consum (POD)"}},
         "FURNE", {{"CODCLE", "codul de client"}, {"PODE", "codul POD"}}},
        {"SUMAT", "energie termica", "CNPT", {{"FURNT", "furnizorul"}, {"CODCLT", "codul de client"}}, "FURNT",
         {{"CODCLT", "codul de client"}}},
    };
    return s;
}

// Turns the scaled raw value back into lei with two decimals, for the messages only; comparisons
// are made on Money itself.
QString moneyText(aid::Money m) { return QString::number(double(m.raw) / aid::Money::kScale, 'f', 2); }

// A supplier name of E-On ("E-ON GAZ", "E.ON ENERGIE", "EON"): its letters and digits hold "EON".
bool isEon(const QString& supplier) {
    // Punctuation and blanks are dropped before the search, so "e.on energie" becomes "EONENERGIE"
    // and matches, while a blank name does not.
    QString letters;
    for (const QChar c : supplier.toUpper())
        if (c.isLetterOrNumber()) letters += c;
    return letters.contains(QLatin1String("EON"));
}

// One amount of the month as an output pays it: its sum and the CNPs of the rows it takes.
struct OutputTotal {
    aid::Money sum;
    QSet<QString> cnps;
    // Zero, negative and NaN amounts are left out of both the sum and the set, so an application
    // without this amount is not taken for a difference between outputs. Two rows with one CNP add
    // two amounts but one entry in the set.
    void add(const QString& cnp, double amount) {
        if (!(amount > 0)) return;
        sum += aid::Money::fromDouble(amount);
        cnps.insert(cnp);
    }
};

}  // namespace

QString severityText(Severity s) { return s == Severity::Error ? QStringLiteral("eroare") : QStringLiteral("atentie"); }

// A zero nrcrt marks a problem of the whole month. An application gives "eroare: cererea 12
// (name), CNP: text", the month "atentie: luna, CODURIP: text"; an empty field drops its part with
// the comma.
QString problemLine(const Problem& p) {
    QString where = p.nrcrt ? "cererea " + QString::number(p.nrCere) + " (" + p.applicant + ")" : QString("luna");
    return severityText(p.severity) + ": " + where + (p.field.isEmpty() ? "" : ", " + p.field) + ": " + p.text;
}

// Warnings are not counted, so a month that has only warnings raises no question before a report.
int errorCount(const std::vector<Problem>& problems) {
    return int(std::count_if(problems.begin(), problems.end(), [](const Problem& p) { return p.severity == Severity::Error; }));
}

// An empty month stands for the working one. The bracket table comes from the present settings
// whichever month is asked for, which is why the working month flag travels with it.
Input monthInput(const Settings& settings, const QString& month) {
    const QString working = months::workingMonth(settings);
    const QString chosen = month.isEmpty() ? working : month;
    Input in;
    // A negative key becomes 0, the single value callers need to test for "no month".
    in.monthKey = std::max(0, MonthKey(chosen));
    // Compared by key and not by text, so naming the working month explicitly also sets the flag.
    in.workingMonth = in.monthKey > 0 && in.monthKey == MonthKey(working);
    aid::loadBracketTable(settings, in.brackets);
    return in;
}

// Runs the whole check again at each call and returns true when the report may go on. Without
// errors it neither asks nor logs; otherwise Nu is the default button and any answer but Da stops
// the report.
bool confirmBeforeReport(Database& db, const Workplace& w, const Settings& settings, Operator& op,
                         const QString& reportTitle) {
    const Input in = monthInput(settings);
    if (in.monthKey <= 0) return true;  // the report's own check refuses a month not chosen
    const int errors = errorCount(verifyMonth(db, w, in));
    if (errors == 0) return true;
    const QString count = QString::number(errors) + (errors == 1 ? " eroare" : " erori");
    const bool goOn = op.message(reportTitle,
                                 "\rVerificarea datelor lunii " + months::workingMonth(settings) + " a gasit " +
                                     count + ".\rLe vedeti in Liste / Formulare, Verificare date luna.\rContinuati?",
                                 BtnDa | BtnNu | BtnNuDefault, KindQuestion) == ResultDa;
    // Logged after the answer, so that both going on in spite of errors and stopping leave a
    // trace.
    AddLog(db, w,
           "Verificare inainte de raportare (" + reportTitle + "): " + count + ", " + (goOn ? "continuat" : "oprit"));
    return goOn;
}

// Works in passes. The first checks each application and collects its CNP and supplier codes; the
// second adds the members. Only then can shared CNPs, shared codes and children counts be judged,
// since they need the collected maps to be full. Month-wide checks follow, and the end puts the
// lines in order.
std::vector<Problem> verifyMonth(Database& db, const Workplace& w, const Input& in) {
    const QString cereri = Database::table(w.table("Cereri"));
    const QString oameni = Database::table(w.table("Oameni"));
    // A missing number sorts as 0, ahead of the others, and NRCRT settles ties. The final sort and
    // the lookup of numbers by CNP both depend on this order.
    const ResultSet rows = db.query("SELECT * FROM " + cereri + " WHERE LUNACRT=? ORDER BY COALESCE(NR_CERE,0), NRCRT",
                                    {in.monthKey});
    std::vector<Problem> out;
    QHash<qint64, Row> byId;
    const auto add = [&](Severity s, const Row& r, const QString& field, const QString& text) {
        out.push_back({s, r.nrcrt, r.nrCere, r.name, field, text});
    };
    // CNP -> the applications that list it, as applicant or as member.
    QMap<QString, QList<qint64>> owners;
    // An id is entered once per CNP, so an applicant who is also listed among the members of the
    // same application does not look like a duplicate. Blank CNPs are skipped, or they would all
    // count as one person.
    const auto own = [&](const QString& cnp, qint64 id) {
        if (cnp.isEmpty()) return;
        QList<qint64>& ids = owners[cnp];
        if (!ids.contains(id)) ids << id;
    };
    // (supplier, code column, code) -> applications
    QMap<QStringList, QList<qint64>> codes;

    for (int r = 0; r < rows.rowCount(); ++r) {
        const Row row{rows.integer(r, "NRCRT"), rows.integer(r, "NR_CERE"), rows.text(r, "SUBSEMN")};
        byId.insert(row.nrcrt, row);
        const QString statut = rows.text(r, "STATUT");
        const QString cnp = rows.text(r, "CNP");
        if (!fields::cnpValid(cnp))
            add(Severity::Error, row, "CNP", "CNP-ul solicitantului (" + cnp + ") nu este valid: corectati-l in cerere.");
        own(cnp, row.nrcrt);
        // The disposition number and date are demanded only for statuses that give a right to aid;
        // other applications may lack them.
        if (aid::isEligibleStatus(statut)) {
            if (rows.text(r, "NR_DISP").trimmed().isEmpty())
                add(Severity::Error, row, "NR_DISP", "Cererea " + statut.toLower() +
                                                         " nu are numar de dispozitie: numerotati dispozitiile.");
            if (rows.text(r, "DATADISP").isEmpty())
                add(Severity::Error, row, "DATADISP", "Cererea " + statut.toLower() +
                                                          " nu are data dispozitiei: numerotati dispozitiile.");
        }
        if (rows.text(r, "ADRESA").trimmed().isEmpty())
            add(Severity::Warning, row, "ADRESA", "Adresa lipseste: completati-o in cerere.");
        for (const Supplement& s : supplements()) {
            if (rows.number(r, s.amount) <= 0) continue;
            for (const auto& [col, what] : s.needed)
                if (rows.text(r, col).trimmed().isEmpty())
                    add(Severity::Error, row, col, QString("Suplimentul pentru ") + s.label + " nu are " + what +
                                                       ": completati-l sau scoateti suplimentul.");
            const QString holder = rows.text(r, s.holderCnp);
            if (!holder.isEmpty() && !fields::cnpValid(holder))
                add(Severity::Error, row, s.holderCnp,
                    QString("CNP-ul titularului pentru ") + s.label + " (" + holder + ") nu este valid.");
            for (const auto& [col, what] : s.unique) {
                const QString code = rows.text(r, col).trimmed();
                // Supplier names are compared trimmed and in capitals, while the code keeps its
                // letter case. The column is in the key so that a client code equal to someone's
                // POD is not reported.
                if (!code.isEmpty()) codes[{rows.text(r, s.supplier).trimmed().toUpper(), col, code}] << row.nrcrt;
            }
        }
        // The recalculation uses the present brackets, so it is limited to the working month: an
        // older month could differ merely because the settings have changed since.
        if (in.workingMonth) {
            const aid::Amounts a = aid::amountsOfRow(rows, r);
            // The copy is recalculated and the stored amounts stay in a, so the two can be set
            // side by side.
            aid::Amounts computed = a;
            aid::recalculateRow(computed, in.brackets);
            const std::pair<const char*, std::pair<aid::Money, aid::Money>> amounts[] = {
                {"CUANTUM", {a.cuantum, computed.cuantum}}, {"TOTAL", {a.total, computed.total}},
                {"SUMAL", {a.sumaL, computed.sumaL}},       {"SUMAG", {a.sumaG, computed.sumaG}},
                {"SUMAT", {a.sumaT, computed.sumaT}},       {"SUMAE", {a.sumaE, computed.sumaE}}};
            for (const auto& [col, values] : amounts)
                if (values.first != values.second)
                    add(Severity::Warning, row, col,
                        "Suma memorata " + moneyText(values.first) + " difera de cea calculata cu setarile de acum (" +
                            moneyText(values.second) + "): recalculati cererea daca setarile sunt cele ale lunii.");
        }
    }

    // Members grouped by application, with just the CNP filled in. An application without members
    // has no entry, which the children check relies on.
    std::map<qint64, std::vector<reg::Member>> membersOf;
    // Members: their codes, and the codes shared between applications.
    db.forEach("SELECT A.NRCRT, A.TITULAR, A.CNP FROM " + oameni + " A WHERE A.NRCRT IN (SELECT NRCRT FROM " + cereri +
                   " WHERE LUNACRT=?) ORDER BY A.NROM",
               {in.monthKey}, [&](const QStringList&, const QVariantList& m) {
                   const qint64 id = m.value(0).toLongLong();
                   // The member query runs after the application query, so an id that is not among
                   // the rows already read is passed over.
                   const auto it = byId.constFind(id);
                   if (it == byId.constEnd()) return true;
                   const QString cnp = m.value(2).toString();
                   if (!fields::cnpValid(cnp))
                       add(Severity::Error, *it, "CNP membru",
                           "CNP-ul membrului " + m.value(1).toString() + " (" + cnp + ") nu este valid.");
                   own(cnp, id);
                   reg::Member member;
                   member.cnp = cnp;
                   membersOf[id].push_back(member);
                   return true;
               });
    // Puts ids in the order of the numbers shown to the operator, since the ids themselves may run
    // differently.
    const auto byNumber = [&](qint64 a, qint64 b) { return byId.value(a).nrCere < byId.value(b).nrCere; };
    // Each application involved gets its own error with the full list: a CNP found in numbers 12
    // and 7 gives two lines, both saying "nr. 7, 12".
    for (auto it = owners.constBegin(); it != owners.constEnd(); ++it) {
        if (it.value().size() < 2) continue;
        QList<qint64> ids = it.value();
        std::sort(ids.begin(), ids.end(), byNumber);
        QStringList numbers;
        for (qint64 id : ids) numbers << QString::number(byId.value(id).nrCere);
        for (qint64 id : ids)
            add(Severity::Error, byId.value(id), "CNP",
                "CNP-ul " + it.key() + " apare in mai multe cereri ale lunii (nr. " + numbers.join(", ") +
                    "): o persoana poate fi intr-o singura cerere.");
    }
    for (auto it = codes.constBegin(); it != codes.constEnd(); ++it) {
        QList<qint64> ids = it.value();
        std::sort(ids.begin(), ids.end());
        // std::unique joins only neighbours, hence the sort by id before it and the second sort,
        // by number, after it. The size is tested last, so one application alone is never reported
        // as sharing a code.
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        std::sort(ids.begin(), ids.end(), byNumber);
        if (ids.size() < 2) continue;
        QStringList numbers;
        for (qint64 id : ids) numbers << QString::number(byId.value(id).nrCere);
        // The key holds the supplier at 0, the column at 1 and the code at 2, in the order in
        // which the first pass built it.
        for (qint64 id : ids)
            add(Severity::Error, byId.value(id), it.key().at(1),
                "Codul " + it.key().at(2) + " al furnizorului " + it.key().at(0) + " este folosit de mai multe familii (nr. " +
                    numbers.join(", ") + "): verificati codul.");
    }
    // Children counts against the members' codes, counted as "Actualizare in cerere" counts
    // them: at the application's date, or the first day of the month when it has none.
    const QDate monthStart = QDate(in.monthKey / 12, in.monthKey % 12 + 1, 1);
    for (int r = 0; r < rows.rowCount(); ++r) {
        const auto m = membersOf.find(rows.integer(r, "NRCRT"));
        if (m == membersOf.end()) continue;  // no members entered: nothing to count from
        const QVariant dc = rows.value(r, "DATACERE");
        // The date may arrive as a date or as ISO text. Blank or unreadable text gives an invalid
        // date and so falls back to the first of the month.
        QDate date = dc.typeId() == QMetaType::QDate ? dc.toDate() : QDate::fromString(dc.toString(), Qt::ISODate);
        if (!date.isValid()) date = monthStart;
        const reg::HouseholdCounts c = reg::householdCounts(m->second, date);
        const Row& row = byId[rows.integer(r, "NRCRT")];
        const std::pair<const char*, std::pair<qint64, int>> counts[] = {
            {"COPII14", {rows.integer(r, "COPII14"), c.copii14}}, {"COPII18", {rows.integer(r, "COPII18"), c.copii18}}};
        for (const auto& [col, values] : counts)
            if (values.first != values.second)
                add(Severity::Warning, row, col,
                    QString("Cererea are %1 %2, dupa CNP-urile membrilor sunt %3 la %4: corectati numarul sau bifati "
                            "Actualizare in cerere.")
                        .arg(values.first)
                        .arg(QLatin1String(col) == QLatin1String("COPII14") ? "copii pana la 14 ani"
                                                                            : "copii intre 14 si 18 ani")
                        .arg(values.second)
                        .arg(date.toString("dd.MM.yyyy")));
    }

    // The month's lines, after those of the applications.
    const Settings settings(w);
    // Kept apart from the application problems, because these lines have no application to be
    // sorted by.
    std::vector<Problem> month;
    const auto addMonth = [&](Severity s, const QString& field, const QString& text) {
        month.push_back({s, 0, 0, QString(), field, text});
    };
    // E-On localities without a postal code: the E-On report cannot be made without them.
    bool eon = false;
    // Stops at the first E-On supplier, of electricity or of gas. Without one the postal codes are
    // not even read, as their absence would not matter.
    for (int r = 0; r < rows.rowCount() && !eon; ++r)
        eon = isEon(rows.text(r, "FURNE")) || isEon(rows.text(r, "FURNG"));
    if (eon)
        for (const suppliers::PostalCode& pc : suppliers::monthPostalCodes(db, w, settings, in.monthKey))
            if (pc.code.trimmed().isEmpty())
                addMonth(Severity::Warning, "CODURIP",
                         "Localitatea " + (pc.locality.isEmpty() ? QString("(necompletata)") : pc.locality) +
                             " nu are cod postal pentru raportul E-ON: scrieti-l in Raport Furnizori, Format E-On Gaz "
                             "Tg.Mures.");

    // The totals the payment statement, the treasury file and the AJPIS package pay for the
    // month, each read through the selection its output uses.
    struct Compared {
        // Also the column name under which the statement rows and, for the supplements, the AJPIS
        // month rows are read.
        const char* field;
        const char* label;
        OutputTotal statement, treasury, ajpis;
        // Set for SUMAL alone, the one amount the treasury file carries; elsewhere the empty
        // treasury total must not count as a difference.
        bool withTreasury;
    };
    // The order is used below by position: 0 is the aid, 1 the wood supplement, and 1 onwards the
    // supplements. A new amount belongs at the end.
    std::vector<Compared> totals{{"TOTAL", "ajutorului pentru incalzire", {}, {}, {}, false},
                                 {"SUMAL", "suplimentului pentru combustibili solizi / petrolieri", {}, {}, {}, true},
                                 {"SUMAG", "suplimentului pentru gaze naturale", {}, {}, {}, false},
                                 {"SUMAT", "suplimentului pentru energie termica", {}, {}, {}, false},
                                 {"SUMAE", "suplimentului pentru energie electrica", {}, {}, {}, false}};
    {
        const statement::SheetQuery all = statement::sheetQuery(w, in.monthKey, statement::Selection{}, 1);
        const ResultSet st = db.query(all.sql, all.params);
        for (int r = 0; r < st.rowCount(); ++r)
            for (Compared& c : totals) c.statement.add(st.text(r, "CNP"), st.number(r, c.field));
        // The same query that fills the payment file, where CUANTUM is the SUMAL of the approved
        // rows.
        const statement::SheetQuery tq = treasury::selectionQuery(w, in.monthKey, statement::Selection{});
        const ResultSet tr = db.query(tq.sql, tq.params);
        for (int r = 0; r < tr.rowCount(); ++r) totals[1].treasury.add(tr.text(r, "CNP"), tr.number(r, "CUANTUM"));
        // Anexa 3 pays the aid of the months 1..5 of its rows, Anexa 14..17 the supplements.
        const ResultSet ap = agency::ajpisPeriodRows(db, w, in.monthKey, in.monthKey);
        for (int r = 0; r < ap.rowCount(); ++r) {
            const qint64 n = ap.integer(r, "NR_LUNI");
            // A row of 250 lei for 3 months adds 750; a row with 0 or 6 months adds nothing, and
            // its CNP is not entered either.
            if (n >= 1 && n <= 5) totals[0].ajpis.add(ap.text(r, "CNP"), ap.number(r, "CUANTUM") * double(n));
        }
        const ResultSet am = agency::ajpisMonthRows(db, w, in.monthKey);
        // Starts at 1 because the aid at position 0 was already added from the period rows.
        for (int r = 0; r < am.rowCount(); ++r)
            for (size_t t = 1; t < totals.size(); ++t) totals[t].ajpis.add(am.text(r, "CNP"), am.number(r, totals[t].field));
    }
    QHash<QString, qint64> numberOfCnp;
    // Goes backwards because insert() replaces: when a CNP has two applications, the lower number,
    // which comes first in the rows, is written last and stays.
    for (int r = rows.rowCount() - 1; r >= 0; --r) numberOfCnp.insert(rows.text(r, "CNP"), rows.integer(r, "NR_CERE"));
    for (const Compared& c : totals) {
        const bool same = c.statement.sum == c.ajpis.sum && (!c.withTreasury || c.statement.sum == c.treasury.sum);
        if (same) continue;
        // The CNPs found in one output but not in the other: {A, B} against {B, C} gives A and C.
        // When both pay the same people but different amounts the set is empty, and the message
        // then leaves out the list of applications.
        QSet<QString> odd = (c.statement.cnps - c.ajpis.cnps) + (c.ajpis.cnps - c.statement.cnps);
        if (c.withTreasury) odd += (c.statement.cnps - c.treasury.cnps) + (c.treasury.cnps - c.statement.cnps);
        QList<qint64> numbers;
        for (const QString& cnp : odd) numbers << numberOfCnp.value(cnp);
        std::sort(numbers.begin(), numbers.end());
        QStringList nrs;
        for (qint64 n : numbers) nrs << QString::number(n);
        addMonth(Severity::Error, c.field,
                 QString("Totalul %1 difera: situatia de plata %2 lei").arg(QLatin1String(c.label), moneyText(c.statement.sum)) +
                     (c.withTreasury ? ", fisierul trezoreriei " + moneyText(c.treasury.sum) + " lei" : QString()) +
                     ", raportul AJPIS " + moneyText(c.ajpis.sum) + " lei" +
                     (nrs.isEmpty() ? QString() : " (cererile nr. " + nrs.join(", ") + ")") +
                     ": verificati statutul acestor cereri (situatia de plata ia cererile APROBAT si MODIFICAT, "
                     "trezoreria numai pe cele APROBAT, raportul AJPIS pe toate cele care nu sunt RESPINS sau "
                     "INCETAT).");
    }

    // Applications in the order of their numbers, each one's problems together.
    QHash<qint64, int> order;
    // Position in the query result, used as the sort key instead of the number, so that two
    // applications with the same number do not get their lines mixed.
    for (int r = 0; r < rows.rowCount(); ++r) order.insert(rows.integer(r, "NRCRT"), r);
    // The sort has to be stable: within one application the problems stay in the order in which
    // the passes found them.
    std::stable_sort(out.begin(), out.end(), [&](const Problem& a, const Problem& b) {
        return order.value(a.nrcrt) < order.value(b.nrcrt);
    });
    // Added after the sort, so the month's lines close the list.
    out.insert(out.end(), month.begin(), month.end());
    return out;
}

}  // namespace focuvia::verify
