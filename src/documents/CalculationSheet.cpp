// The calculation sheet of an application (see CalculationSheet.h).
#include "documents/CalculationSheet.h"

#include "applications/register/Application.h"
#include "applications/register/Members.h"
#include "core/Embedded.h"
#include "core/Settings.h"
#include "documents/DocumentValues.h"
#include "documents/rtf/RTFReplace.h"
#include "storage/sql/Database.h"

#include <QFileInfo>

namespace focuvia::docs {

namespace {

// Three overloads, so that each sentence writes its amount with the same call. A plain int fits
// the double and the qint64 one equally well and the call does not compile: counts such as nrLuni
// go through QString::number.
QString lei(aid::Money m) { return m.text(2); }
QString lei(double v) { return shortNumber(v); }
QString lei(qint64 v) { return QString::number(v); }

// Ties a column to its label and to the field of aid::Amounts that holds it. As a pointer to
// member, the field can be read from the stored amounts and from the recalculated ones alike,
// which is how noteLines compares the two.
struct SupplementKind {
    const char* column;
    const char* label;
    aid::Money aid::Amounts::*field;
};
// The order here is the order of the lines on the sheet. A kind added here also needs its own
// branch in supplementLines, where whatever is not SUMAL, SUMAG or SUMAT is explained as
// electricity, and its field in saveInputOf and supplementTotal, which list the four by hand.
const SupplementKind kSupplements[] = {
    {"SUMAL", "Combustibili solizi / petrolieri", &aid::Amounts::sumaL},
    {"SUMAG", "Gaze naturale", &aid::Amounts::sumaG},
    {"SUMAT", "Energie termica", &aid::Amounts::sumaT},
    {"SUMAE", "Energie electrica", &aid::Amounts::sumaE},
};

// Takes over only what a save starts from. The stored cuantum, total and venitm stay out, so that
// explainSave works from the inputs alone and its result can be compared with what the application
// holds.
aid::SaveInput saveInputOf(const aid::Amounts& a) {
    aid::SaveInput in;
    in.statut = a.statut;
    in.totalIncome = a.tvenit;
    in.members = double(a.nrMembri);
    in.aidBox = a.cuajut;
    in.months = a.nrLuni;
    in.sumaL = a.sumaL;
    in.sumaG = a.sumaG;
    in.sumaT = a.sumaT;
    in.sumaE = a.sumaE;
    return in;
}

}  // namespace

// Every sheet with figures passes through here. It keeps the stored amounts beside two
// calculations on the same table: what a save would give now, and what a recalculation of the
// supplements would give. The functions that write text only read these and calculate no aid of
// their own.
CalculationSheet explainAmounts(const aid::Amounts& stored, const aid::BracketTable& table, const QDate& date) {
    CalculationSheet s;
    s.stored = stored;
    s.table = table;
    s.date = date;
    s.computed = aid::explainSave(saveInputOf(stored), table);
    // Kept apart from the save: noteLines takes the expected supplements from here, and
    // supplementLines learns here whether electricity is the family's only supplement.
    s.supplements = aid::explainRecalculation(stored, table);
    return s;
}

// Adds the heading of the sheet (number, date, applicant, address, month) to the calculation for
// row r. The members stay empty: they are in another table, and readCalculationSheet adds them.
CalculationSheet explainRow(const ResultSet& rows, int r, const aid::BracketTable& table, const QDate& date) {
    CalculationSheet s = explainAmounts(aid::amountsOfRow(rows, r), table, date);
    const Row row{rows, r};
    s.nrcrt = rows.integer(r, "NRCRT");
    s.nrCere = wholeNumber(row.number("NR_CERE"));
    s.dataCere = dateText(row.value("DATACERE"));
    s.applicant = row.text("SUBSEMN");
    s.cnp = row.text("CNP");
    s.address = addressText(row.text("ADRESA"), row.text("LOCALIT"));
    // The month key is year * 12 + month - 1. For 24289, 24289 / 12 = 2024 and 24289 % 12 + 1 = 2,
    // written 02.2024; December 2024 is 24299. A key of 12 or less, such as the 0 of an
    // application without a month, gives an empty text.
    const qint64 key = rows.integer(r, "LUNACRT");
    s.month = key > 12 ? QString("%1.%2").arg(key % 12 + 1, 2, 10, QChar('0')).arg(key / 12) : QString();
    return s;
}

// The table names depend on the workplace and cannot be bound as parameters, so they go through
// Database::table into the text of the query; nrcrt is bound. An unknown nrcrt gives a default
// sheet and no error, so the caller has to check for it.
CalculationSheet readCalculationSheet(Database& db, const Workplace& w, qint64 nrcrt, const aid::BracketTable& table,
                                      const QDate& date) {
    const ResultSet rows = db.query("SELECT * FROM " + Database::table(w.table("Cereri")) + " WHERE NRCRT=?", {nrcrt});
    if (rows.isEmpty()) return {};
    CalculationSheet s = explainRow(rows, 0, table, date);
    // The order by NROM decides the numbers in front of the members, since memberLines counts them
    // as they come.
    const ResultSet m = db.query("SELECT TITULAR, CNP, VENIT, CALITATE FROM " + Database::table(w.table("Oameni")) +
                                     " WHERE NRCRT=? ORDER BY NROM",
                                 {nrcrt});
    // The columns are read by name: SheetMember wants the quality before the income, while the
    // query lists them the other way round.
    for (int r = 0; r < m.rowCount(); ++r)
        s.members.push_back({m.text(r, "TITULAR"), m.text(r, "CNP"), m.text(r, "CALITATE"), m.number(r, "VENIT")});
    return s;
}

// The same sheet from an application already in memory, without the database. It must fill the
// same fields as explainRow and readCalculationSheet do, or the two ways would give different
// sheets for one application.
CalculationSheet sheetOfApplication(const reg::Application& a, const std::vector<reg::Member>& members,
                                    const aid::BracketTable& table, const QDate& date) {
    aid::Amounts stored;
    stored.statut = a.statut;
    stored.tvenit = a.tvenit;
    stored.nrMembri = a.nrMembri;
    // The register holds amounts as double. They become Money here because noteLines compares them
    // exactly with calculated Money.
    stored.venitm = aid::Money::fromDouble(a.venitm);
    // Only the exact text X counts as ticked; with anything else, a small x included, aidLines
    // reports an aid of 0.
    stored.cuajut = a.cuajut == QLatin1String("X");
    stored.cuantum = aid::Money::fromDouble(a.cuantum);
    stored.nrLuni = a.nrLuni;
    stored.total = aid::Money::fromDouble(a.total);
    stored.sumaL = aid::Money::fromDouble(a.sumal);
    stored.sumaG = aid::Money::fromDouble(a.sumag);
    stored.sumaT = aid::Money::fromDouble(a.sumat);
    stored.sumaE = aid::Money::fromDouble(a.sumae);
    CalculationSheet s = explainAmounts(stored, table, date);
    s.nrcrt = a.nrcrt;
    s.nrCere = QString::number(a.nrCere);
    s.dataCere = a.dataCere.isValid() ? a.dataCere.toString("dd.MM.yyyy") : QString();
    s.applicant = a.subsemn;
    s.cnp = a.cnp;
    s.address = addressText(a.adresa, a.localit);
    // The same month key as in explainRow, with the same limit of 12.
    s.month = a.lunacrt > 12 ? QString("%1.%2").arg(a.lunacrt % 12 + 1, 2, 10, QChar('0')).arg(a.lunacrt / 12) : QString();
    for (const reg::Member& m : members) s.members.push_back({m.titular, m.cnp, m.calitate, m.venit});
    return s;
}

QStringList memberLines(const CalculationSheet& s) {
    QStringList out;
    int i = 0;
    // The texts go in with one arg call, which replaces all markers in a single pass: a name that
    // happens to contain %3 is printed as it is and does not swallow the CNP.
    for (const SheetMember& m : s.members)
        out << QString("%1. %2, CNP %3, %4: venit net lunar %5 lei")
                   .arg(++i)
                   .arg(m.name, m.cnp, m.quality.isEmpty() ? QString("membru") : m.quality, twoDecimals(m.income));
    if (out.isEmpty()) out << "Cererea nu are membri inregistrati; venitul este cel scris in cerere.";
    return out;
}

// Puts into words the rule that explainSave has already chosen; nothing is decided again here. The
// limits come from the choice itself, except in the NoRow case, which reads row 10 from the table.
QStringList bracketLines(const CalculationSheet& s) {
    const aid::BracketChoice& b = s.computed.bracket;
    const aid::BracketTable& t = s.table;
    const QString p = twoDecimals(b.perMember);
    switch (b.rule) {
    case aid::BracketRule::NotEligible:
        return {"Cererea are statutul " + s.stored.statut.trimmed() +
                ": nu se acorda ajutor (doar cererile APROBAT si MODIFICAT primesc sume)."};
    case aid::BracketRule::NoMembers:
        return {"Cererea nu are niciun membru: nu se poate calcula venitul pe membru, nu se acorda ajutor."};
    case aid::BracketRule::AboveLastLimit:
        return {"Venitul pe membru de familie, " + p + " lei, depaseste " + lei(b.limit) +
                " lei, limita cea mai mare a grilei (randul 11): nu se acorda ajutor."};
    case aid::BracketRule::PersonAlone:
        return {"Persoana singura cu venitul " + p + " lei, peste " + lei(b.previousLimit) +
                " lei (limita randului 10) si cel mult " + lei(b.limit) + " lei (limita randului 11): se aplica randul "
                "11 al grilei, pentru persoana singura, " + lei(t.amount(11)) + " lei pe luna."};
    case aid::BracketRule::Row: {
        // Row 1 has no row before it, so its sentence names only the upper limit. Row 3 reads:
        // above the limit of row 2 and at most the limit of row 3.
        QString why = b.row == 1 ? "cel mult " + lei(b.limit) + " lei, limita primului rand"
                                 : "peste " + lei(b.previousLimit) + " lei (limita randului " +
                                       QString::number(b.row - 1) + ") si cel mult " + lei(b.limit) +
                                       " lei (limita randului " + QString::number(b.row) + ")";
        return {"Venitul pe membru de familie, " + p + " lei, este " + why + ": se aplica randul " +
                QString::number(b.row) + " al grilei, " + lei(b.amount) +
                " lei pe luna (primul rand, in ordine, a carui limita nu este sub venitul pe membru)."};
    }
    case aid::BracketRule::NoRow:
        return {"Familie de " + QString::number(s.stored.nrMembri) + " membri cu venitul pe membru " + p +
                " lei, peste " + lei(t.limit(10)) +
                " lei (limita randului 10); randul 11 este numai pentru persoana singura: nu se acorda ajutor."};
    }
    // Reached only by a rule value without a case above; the sheet then has no bracket line.
    return {};
}

// Without the tick the monthly aid is 0, but the amount of the bracket is still named, so that the
// reader sees what the tick would change.
QStringList aidLines(const CalculationSheet& s) {
    const aid::SaveExplanation& e = s.computed;
    if (!e.aidBox)
        return {"Casuta \"Ajutor de incalzire energie Electrica\" nu este bifata: ajutorul lunar este 0 lei (grila ar da " +
                lei(e.bracket.amount) + " lei)."};
    return {"Ajutorul lunar pentru incalzire este de " + lei(e.amounts.cuantum) + " lei."};
}

// Prints the stored supplements next to the settings of now. If 50 lei are stored and IndG is 60
// today, the line shows both figures, and noteLines reports the difference.
QStringList supplementLines(const CalculationSheet& s) {
    QStringList out;
    if (s.computed.supplementsCleared) {
        out << "Cererea are statutul " + s.stored.statut.trimmed() + ": la memorare suplimentele se pun pe 0.";
        return out;
    }
    const aid::BracketTable& t = s.table;
    for (const SupplementKind& k : kSupplements) {
        const aid::Money stored = s.stored.*k.field;
        if (stored <= aid::Money{}) continue;
        QString rule;
        const QString col = QLatin1String(k.column);
        if (col == "SUMAL") rule = "setarea IndL, " + lei(t.indL) + " lei";
        else if (col == "SUMAG") rule = "setarea IndG, " + lei(t.indG) + " lei";
        else if (col == "SUMAT") rule = "setarea IndT, " + lei(t.indT) + " lei";
        else if (s.supplements.electricOnly)
            rule = "energia electrica este singurul supliment al familiei: setarea IndE2, " + lei(t.indE2) + " lei";
        else
            rule = "familia are si alt supliment: setarea IndE, " + lei(t.indE) + " lei";
        out << QString("%1 (%2): %3 lei pe luna; regula: %4.").arg(QLatin1String(k.label), col, lei(stored), rule);
    }
    if (out.isEmpty()) out << "Nu s-a acordat niciun supliment pentru energie.";
    return out;
}

// Sums the supplements as the save leaves them, not those of the recalculation. A status that
// clears them gives 0, in step with the sentence of supplementLines.
aid::Money supplementTotal(const CalculationSheet& s) {
    if (s.computed.supplementsCleared) return {};
    const aid::Amounts& a = s.computed.amounts;
    return a.sumaL + a.sumaG + a.sumaT + a.sumaE;
}

// Compares six stored amounts with the calculated ones: the aid, its total and the four
// supplements. Equal amounts leave no line, so an empty list means that everything matches.
QStringList noteLines(const CalculationSheet& s) {
    QStringList out;
    const auto differs = [&](const char* what, aid::Money stored, aid::Money computed) {
        if (stored != computed)
            out << QString("%1 memorat in cerere: %2 lei; calculat cu setarile de acum: %3 lei.")
                       .arg(QLatin1String(what), lei(stored), lei(computed));
    };
    differs("CUANTUM", s.stored.cuantum, s.computed.amounts.cuantum);
    differs("TOTAL", s.stored.total, s.computed.amounts.total);
    for (const SupplementKind& k : kSupplements) {
        // When the status clears the supplements, zero is expected whatever the recalculation
        // gives.
        const aid::Money expected = s.computed.supplementsCleared ? aid::Money{} : s.supplements.amounts.*k.field;
        differs(k.column, s.stored.*k.field, expected);
    }
    if (out.isEmpty()) return {"Sumele memorate in cerere sunt cele calculate cu setarile de acum."};
    // Put in front last, because only after all comparisons is it known whether there is anything
    // to warn about.
    out.prepend("Atentie: sumele memorate difera de cele calculate cu setarile de acum (setarile s-au schimbat dupa "
                "memorare); recalculati sau memorati din nou cererea daca setarile sunt cele ale lunii.");
    return out;
}

QStringList settingsLines(const aid::BracketTable& t) {
    QStringList out;
    for (int r = 1; r <= 10; ++r)
        out << QString("Randul %1: %2pana la %3 lei pe membru - %4 lei pe luna")
                   .arg(r)
                   .arg(r == 1 ? QString() : "peste " + t.limitText(r - 1) + " ")
                   .arg(t.limitText(r))
                   .arg(t.amount(r));
    out << QString("Randul 11 (persoana singura): peste %1 pana la %2 lei - %3 lei pe luna")
               .arg(t.limitText(10), t.limitText(11))
               .arg(t.amount(11));
    out << QString("Suplimente pe luna: combustibili solizi / petrolieri %1 lei, gaze naturale %2 lei, energie termica "
                   "%3 lei, energie electrica %4 lei (%5 lei cand este singura sursa de energie).")
               .arg(t.indL)
               .arg(t.indG)
               .arg(t.indT)
               .arg(t.indE)
               .arg(t.indE2);
    return out;
}

// The whole calculation as one running text, from the same lines as the sheet. The product of
// months and monthly aid is printed with the total from explainSave, not multiplied here.
QString calculationParagraph(const CalculationSheet& s) {
    const aid::Amounts& a = s.computed.amounts;
    QString text = "Venitul net lunar al familiei de " + QString::number(a.nrMembri) + " membri este de " +
                   twoDecimals(a.tvenit) + " lei, adica " + twoDecimals(s.computed.bracket.perMember) +
                   " lei pe membru. " + bracketLines(s).join(' ') + ' ' + aidLines(s).join(' ') + " Pentru " +
                   QString::number(a.nrLuni) + " luni: " + QString::number(a.nrLuni) + " x " + lei(a.cuantum) +
                   " = " + lei(a.total) + " lei.";
    const aid::Money supl = supplementTotal(s);
    if (supl > aid::Money{}) text += " Suplimente pe luna: " + lei(supl) + " lei.";
    // Only the aid and its total are compared here; a difference in the supplements alone appears
    // in noteLines but not in this paragraph.
    if (s.stored.cuantum != a.cuantum || s.stored.total != a.total)
        text += " In cerere este memorat ajutorul de " + lei(s.stored.cuantum) + " lei pe luna, total " +
                lei(s.stored.total) + " lei, calculat cu alte setari.";
    text += " (Setarile in vigoare la " + s.date.toString("dd.MM.yyyy") + ".)";
    return text;
}

// Returns an empty text on success, otherwise the message for the user. All markers are handed
// over between BeginDoc and WriteBody.
QString writeCalculationSheet(const Workplace& w, const Settings& settings, const CalculationSheet& s,
                              const QString& output) {
    // The office's model; a data folder the program has not started on yet has the shipped one.
    QString model = w.dataFile(kSheetModel);
    if (!QFileInfo(model).isFile()) model = modelResource(kSheetModel);
    // Checked again, since the shipped model may be missing as well.
    if (!QFileInfo(model).isFile()) return "\rNu gasesc modelul " + QString(kSheetModel) + " in directorul de date!";
    TRTFReplace rtf;
    rtf.RTFSursa = model;
    rtf.RTFDest = output;
    if (!rtf.BeginDoc()) return "\rNu pot scrie fisierul " + output + "!";
    const Institution inst = Institution::load(settings);
    const aid::Amounts& a = s.computed.amounts;
    rtf.AddPair("[JUDET]", inst.judet);
    rtf.AddPair("[LOCALIT]", inst.primaria);
    rtf.AddPair("[LUNA]", s.month);
    rtf.AddPair("[NRCERERE]", s.nrCere);
    rtf.AddPair("[DATACERERE]", s.dataCere);
    rtf.AddPair("[STATUT]", s.stored.statut.trimmed());
    rtf.AddPair("[NUME]", s.applicant);
    rtf.AddPair("[CNP]", s.cnp);
    rtf.AddPair("[Domiciliu]", s.address);
    rtf.AddLines("[Membri]", memberLines(s));
    rtf.AddPair("[TVENIT]", twoDecimals(a.tvenit));
    rtf.AddPair("[NRMEMBRI]", QString::number(a.nrMembri));
    rtf.AddPair("[VENITM]", twoDecimals(s.computed.bracket.perMember));
    rtf.AddLines("[Transa]", bracketLines(s));
    rtf.AddLines("[Ajutor]", aidLines(s));
    rtf.AddLines("[Suplimente]", supplementLines(s));
    rtf.AddPair("[NRLUNI]", QString::number(a.nrLuni));
    rtf.AddPair("[CUANTUM]", lei(a.cuantum));
    rtf.AddPair("[TOTAL]", lei(a.total));
    rtf.AddPair("[TOTALSUPL]", lei(supplementTotal(s)));
    rtf.AddLines("[Observatii]", noteLines(s));
    rtf.AddLines("[Setari]", settingsLines(s.table));
    rtf.AddPair("[DATAAZI]", s.date.toString("dd.MM.yyyy"));
    rtf.AddPair("[Intocmit]", inst.intocmit);
    // An RtfError becomes the returned message; other exceptions pass on to the caller.
    try {
        rtf.WriteBody();
        rtf.FinishDoc();
    } catch (const RtfError& e) {
        return e.message();
    }
    return {};
}

}  // namespace focuvia::docs
