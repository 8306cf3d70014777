// The check of a month before reporting (see Verify.h).
#include "reports/verify/Verify.h"

#include "applications/fields/Cnp.h"
#include "core/Helpers.h"
#include "core/Operator.h"
#include "core/Settings.h"
#include "periods/months/Months.h"
#include "storage/ChangeLog.h"
#include "storage/sql/Database.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>

namespace focuvia::verify {
namespace {

struct Row {
    qint64 nrcrt = 0, nrCere = 0;
    QString name;
};

// One supplement kind: its amount and the fields a supplier needs for it.
struct Supplement {
    const char* amount;
    const char* label;
    const char* holderCnp;
    QList<std::pair<const char*, const char*>> needed;  // column, what it is
    const char* supplier;
    QList<std::pair<const char*, const char*>> unique;  // codes one household holds alone
};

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

QString moneyText(aid::Money m) { return QString::number(double(m.raw) / aid::Money::kScale, 'f', 2); }

}  // namespace

QString severityText(Severity s) { return s == Severity::Error ? QStringLiteral("eroare") : QStringLiteral("atentie"); }

QString problemLine(const Problem& p) {
    QString where = p.nrcrt ? "cererea " + QString::number(p.nrCere) + " (" + p.applicant + ")" : QString("luna");
    return severityText(p.severity) + ": " + where + (p.field.isEmpty() ? "" : ", " + p.field) + ": " + p.text;
}

int errorCount(const std::vector<Problem>& problems) {
    return int(std::count_if(problems.begin(), problems.end(), [](const Problem& p) { return p.severity == Severity::Error; }));
}

Input monthInput(const Settings& settings, const QString& month) {
    const QString working = months::workingMonth(settings);
    const QString chosen = month.isEmpty() ? working : month;
    Input in;
    in.monthKey = std::max(0, MonthKey(chosen));
    in.workingMonth = in.monthKey > 0 && in.monthKey == MonthKey(working);
    aid::loadBracketTable(settings, in.brackets);
    return in;
}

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
    AddLog(db, w,
           "Verificare inainte de raportare (" + reportTitle + "): " + count + ", " + (goOn ? "continuat" : "oprit"));
    return goOn;
}

std::vector<Problem> verifyMonth(Database& db, const Workplace& w, const Input& in) {
    const QString cereri = Database::table(w.table("Cereri"));
    const QString oameni = Database::table(w.table("Oameni"));
    const ResultSet rows = db.query("SELECT * FROM " + cereri + " WHERE LUNACRT=? ORDER BY COALESCE(NR_CERE,0), NRCRT",
                                    {in.monthKey});
    std::vector<Problem> out;
    QHash<qint64, Row> byId;
    const auto add = [&](Severity s, const Row& r, const QString& field, const QString& text) {
        out.push_back({s, r.nrcrt, r.nrCere, r.name, field, text});
    };
    // CNP -> the applications that list it, as applicant or as member.
    QMap<QString, QList<qint64>> owners;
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
                if (!code.isEmpty()) codes[{rows.text(r, s.supplier).trimmed().toUpper(), col, code}] << row.nrcrt;
            }
        }
        if (in.workingMonth) {
            const aid::Amounts a = aid::amountsOfRow(rows, r);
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

    // Members: their codes, and the codes shared between applications.
    db.forEach("SELECT A.NRCRT, A.TITULAR, A.CNP FROM " + oameni + " A WHERE A.NRCRT IN (SELECT NRCRT FROM " + cereri +
                   " WHERE LUNACRT=?) ORDER BY A.NROM",
               {in.monthKey}, [&](const QStringList&, const QVariantList& m) {
                   const qint64 id = m.value(0).toLongLong();
                   const auto it = byId.constFind(id);
                   if (it == byId.constEnd()) return true;
                   const QString cnp = m.value(2).toString();
                   if (!fields::cnpValid(cnp))
                       add(Severity::Error, *it, "CNP membru",
                           "CNP-ul membrului " + m.value(1).toString() + " (" + cnp + ") nu este valid.");
                   own(cnp, id);
                   return true;
               });
    const auto byNumber = [&](qint64 a, qint64 b) { return byId.value(a).nrCere < byId.value(b).nrCere; };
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
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        std::sort(ids.begin(), ids.end(), byNumber);
        if (ids.size() < 2) continue;
        QStringList numbers;
        for (qint64 id : ids) numbers << QString::number(byId.value(id).nrCere);
        for (qint64 id : ids)
            add(Severity::Error, byId.value(id), it.key().at(1),
                "Codul " + it.key().at(2) + " al furnizorului " + it.key().at(0) + " este folosit de mai multe familii (nr. " +
                    numbers.join(", ") + "): verificati codul.");
    }
    // Applications in the order of their numbers, each one's problems together.
    QHash<qint64, int> order;
    for (int r = 0; r < rows.rowCount(); ++r) order.insert(rows.integer(r, "NRCRT"), r);
    std::stable_sort(out.begin(), out.end(), [&](const Problem& a, const Problem& b) {
        return order.value(a.nrcrt) < order.value(b.nrcrt);
    });
    return out;
}

}  // namespace focuvia::verify
