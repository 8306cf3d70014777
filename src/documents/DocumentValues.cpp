// Placeholder values of the document models.
#include "documents/DocumentValues.h"

#include "core/Settings.h"
#include "documents/CalculationSheet.h"
#include "storage/dbf/StorageError.h"

#include <cmath>

namespace focuvia::docs {

// Turns an application row, the institution's settings and the member lists into ordered pairs of
// placeholder and value for the document models. The institution is loaded once and handed to each
// builder, and the small formatting functions are shared, so dates and whole amounts look alike
// across documents. For dispositions the column positions are found once per result and passed
// along with each row, while the other two builders read columns by name. [CALCUL] comes from the
// calculation sheet, with the bracket table given by the caller for dispositions and the loaded
// one elsewhere.
Institution Institution::load(const Settings& s) {
    Institution i;
    i.judet = s.read("SETARI", "JUDET");
    i.codjud = s.read("SETARI", "CODJUD");
    i.primaria = s.read("SETARI", "PRIMARIA");
    i.sirues = s.read("SETARI", "SIRUES");
    // Text that is not a number converts to 0, which the locality functions below treat as a
    // commune.
    i.tiploc = s.read("SETARI", "TIPLOC", "0").trimmed().toInt();
    i.primar = s.read("SETARI", "PRIMAR");
    i.viceprimar = s.read("SETARI", "VICEPRIMAR");
    i.contabil = s.read("SETARI", "CONTABIL");
    i.intocmit = s.read("SETARI", "INTOCMIT");
    i.director = s.read("SETARI", "DIRECTOR");
    return i;
}

// Codes other than 1 and 2, such as the default 0, count as a commune. localityArticle uses the
// same codes, so a new type has to be added to both.
QString localityType(int tiploc) {
    switch (tiploc) {
    case 1: return "ORASUL";
    case 2: return "MUNICIPIUL";
    default: return "COMUNA";
    }
}

// Each form ends in a blank, so a model can put the locality's name directly after the
// placeholder.
QString localityArticle(int tiploc) {
    switch (tiploc) {
    case 1: return "orasului ";
    case 2: return "municipiului ";
    default: return "comunei ";
    }
}

// The comma comes only with a locality: "Str. Florilor 3 " and " Satu Nou" give "Str. Florilor 3,
// Satu Nou", while a blank locality leaves the street alone.
QString addressText(const QString& adresa, const QString& localit) {
    QString a = adresa.trimmed();
    if (!localit.trimmed().isEmpty()) a += ", " + localit.trimmed();
    return a;
}

// The first digit of the personal code tells the form of address: odd digits up to 7 are men, and
// 9 does not tell, so both forms are printed.
QString addressee(const QString& cnp) {
    const QString c = cnp.trimmed();
    // An empty code has no first character to read, so a null character stands in and matches none
    // of the digits.
    const QChar first = c.isEmpty() ? QChar() : c.at(0);
    if (first == '9') return "domnului/doamnei";
    if (first == '1' || first == '3' || first == '5' || first == '7') return "domnului";
    return "doamnei";
}

namespace {

// dd.MM.yyyy written by hand for the years of four digits (the locale's formatter costs
// more than the rest of a disposition's values).
QString dottedDate(const QDate& d) {
    const int y = d.year(), m = d.month(), day = d.day();
    // The array below has room for exactly four year digits. Other years go to the formatter, and
    // so does an invalid date, whose year is 0 and whose text comes out empty.
    if (y < 1000 || y > 9999) return d.toString("dd.MM.yyyy");
    // Division and remainder pick out single digits: for 2024, y / 1000 is 2, y / 100 % 10 is 0, y
    // / 10 % 10 is 2 and y % 10 is 4. Days and months below 10 get their leading 0 the same way.
    const char16_t text[10] = {char16_t(u'0' + day / 10), char16_t(u'0' + day % 10), u'.',
                               char16_t(u'0' + m / 10),   char16_t(u'0' + m % 10),   u'.',
                               char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10),
                               char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10)};
    // QChar and char16_t have the same size and layout, and QString copies the ten characters, so
    // nothing points to the local array after the return.
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

// The date of a "YYYY-MM-DD" text (the form the date columns give); invalid otherwise.
QDate isoDate(const QString& s) {
    // Exactly ten characters are taken: text with blanks around it or a time after it gives an
    // invalid date here, and dateText then tries its slower ways.
    if (s.size() != 10 || s[4] != u'-' || s[7] != u'-') return {};
    int v[8];
    // The places of the eight digits, skipping the hyphens at 4 and 7.
    static constexpr int at[8] = {0, 1, 2, 3, 5, 6, 8, 9};
    for (int i = 0; i < 8; ++i) {
        const char16_t c = s[at[i]].unicode();
        if (c < u'0' || c > u'9') return {};
        v[i] = c - u'0';
    }
    // "2024-03-07" leaves 2, 0, 2, 4, 0, 3, 0, 7 in v, hence year 2024, month 3, day 7. Digits
    // that form no real date, such as 2024-02-30, give an invalid QDate.
    return QDate(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

}  // namespace

// Tries the forms a date can arrive in, the usual one first: text as YYYY-MM-DD, a real date
// value, other ISO text, then text already written dd.MM.yyyy. NULL and unreadable values give an
// empty text, so a document shows a gap and not a wrong date.
QString dateText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() == QMetaType::QString) {
        const QDate d = isoDate(value.toString());
        if (d.isValid()) return dottedDate(d);
    }
    QDate d = value.typeId() == QMetaType::QDate ? value.toDate() : QDate::fromString(value.toString().trimmed(), Qt::ISODate);
    // Keeps a date that is already in the printed form, which the ISO reading refuses.
    if (!d.isValid()) d = QDate::fromString(value.toString().trimmed(), "dd.MM.yyyy");
    return d.isValid() ? d.toString("dd.MM.yyyy") : QString();
}

// Halves round away from zero: 12.5 gives "13" and 12.4 gives "12".
QString wholeNumber(double value) { return QString::number(qint64(std::llround(value))); }

QString shortNumber(double value) { return ini::numberText(value); }

QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

namespace {

// Both pairs are added in either case, so a model without the supplement still gets its
// placeholders replaced. A value of 85 gives "X" and "85"; 0 or less gives a blank and "0".
void addSupplement(Pairs& p, const QString& mark, const QString& sum, double value) {
    if (value > 0) {
        p.emplace_back(mark, QStringLiteral("X"));
        p.emplace_back(sum, shortNumber(value));
    } else {
        p.emplace_back(mark, QStringLiteral(" "));
        p.emplace_back(sum, QStringLiteral("0"));
    }
}

// [CALCUL]: the short form of the row's calculation sheet; empty for a result that does
// not hold the amount columns.
QString calculationOf(const Row& row, const aid::BracketTable& brackets, const QDate& date) {
    // A single absent column is enough to stop here, before amountsOfRow reads the row.
    for (const char* c : {"STATUT", "TVENIT", "NR_MEMBRI", "NR_LUNI", "CUAJUT", "CUANTUM", "TOTAL", "SUMAL", "SUMAG",
                          "SUMAT", "SUMAE"})
        if (row.rs.columnIndex(QLatin1String(c)) < 0) return {};
    return calculationParagraph(explainAmounts(aid::amountsOfRow(row.rs, row.r), brackets, date));
}

}  // namespace

// Looks the columns up again on each call, which suits one row; a loop over many rows should build
// DispositionColumns once and call the other form.
Pairs dispositionPairs(const Row& row, const Institution& inst, const QDate& data01,
                       const aid::BracketTable& brackets) {
    return dispositionPairs(row.rs, row.r, DispositionColumns(row.rs), inst, data01, brackets);
}

// dispositionPairs reads each of these and throws when one is absent, except STATUT, TVENIT and
// NR_MEMBRI, which serve the calculation sheet alone.
const char* const kDispositionColumns =
    "NR_DISP, NR_CERE, DATACERE, CUANTUM, DATADISP, CNP, SUBSEMN, ADRESA, LOCALIT, MOTIVR, NR_LUNI, TOTAL, CUAJUT, "
    "SUMAL, SUMAG, SUMAE, SUMAT, STATUT, TVENIT, NR_MEMBRI";

// An absent column is no error at this point: its negative position is kept and columnAt throws
// only when the value is read. The positions belong to the result they were taken from and must
// not be used with another one.
template <class Rows>
DispositionColumns::DispositionColumns(const Rows& rows)
    : nrDisp(rows.columnIndex("NR_DISP")), nrCere(rows.columnIndex("NR_CERE")), dataCere(rows.columnIndex("DATACERE")),
      cuantum(rows.columnIndex("CUANTUM")), dataDisp(rows.columnIndex("DATADISP")), cnp(rows.columnIndex("CNP")),
      subsemn(rows.columnIndex("SUBSEMN")), adresa(rows.columnIndex("ADRESA")), localit(rows.columnIndex("LOCALIT")),
      motivr(rows.columnIndex("MOTIVR")), nrLuni(rows.columnIndex("NR_LUNI")), total(rows.columnIndex("TOTAL")),
      cuajut(rows.columnIndex("CUAJUT")), sumaL(rows.columnIndex("SUMAL")), sumaG(rows.columnIndex("SUMAG")),
      sumaE(rows.columnIndex("SUMAE")), sumaT(rows.columnIndex("SUMAT")), amounts(rows) {}

namespace {

// c, or the error of a result without the column
int columnAt(int c, const char* name) {
    if (c < 0) throw StorageError(QString("Rezultatul nu are coloana %1.").arg(QLatin1String(name)));
    return c;
}

}  // namespace

// Builds the pairs of row r by position, for either kind of result. With calculation false the
// sheet is not worked out, which spares its cost for models that do not show it.
template <class Rows>
Pairs dispositionPairs(const Rows& rows, int r, const DispositionColumns& c, const Institution& inst,
                       const QDate& data01, const aid::BracketTable& brackets, bool calculation) {
    auto text = [&](int col, const char* name) { return rows.text(r, columnAt(col, name)); };
    auto number = [&](int col, const char* name) { return rows.number(r, columnAt(col, name)); };
    Pairs p;
    p.reserve(31);
    const QString nrDisp = text(c.nrDisp, "NR_DISP").trimmed();
    const QString nrCere = wholeNumber(number(c.nrCere, "NR_CERE"));
    const QString dataCere = dateText(rows.value(r, columnAt(c.dataCere, "DATACERE")));
    const double cuantum = number(c.cuantum, "CUANTUM");
    p.emplace_back(QStringLiteral("[JUDET]"), inst.judet);
    p.emplace_back(QStringLiteral("[TIPLOC]"), localityType(inst.tiploc));
    p.emplace_back(QStringLiteral("[LOC]"), inst.primaria);
    // A stored "0" means no number, as in the 0 - 0 listing, so the page shows an empty place
    // instead of a 0.
    p.emplace_back(QStringLiteral("[NR]"), (nrDisp.isEmpty() || nrDisp == "0") ? QString() : nrDisp);
    p.emplace_back(QStringLiteral("[DATA]"), dateText(rows.value(r, columnAt(c.dataDisp, "DATADISP"))));
    p.emplace_back(QStringLiteral("[DATA01]"), data01.isValid() ? dottedDate(data01) : QString());
    const QString cnp = text(c.cnp, "CNP");
    p.emplace_back(QStringLiteral("[DLUI]"), addressee(cnp));
    p.emplace_back(QStringLiteral("[NUME]"), text(c.subsemn, "SUBSEMN"));
    p.emplace_back(QStringLiteral("[NRCERERE]"), nrCere);
    p.emplace_back(QStringLiteral("[DATACERERE]"), dataCere);
    // Joins the two values already formatted above, for example "15/07.03.2024".
    p.emplace_back(QStringLiteral("[NRDATACERE]"), nrCere + "/" + dataCere);
    p.emplace_back(QStringLiteral("[PRIMAR]"), inst.primar);
    p.emplace_back(QStringLiteral("[LOCART]"), localityArticle(inst.tiploc));
    const QString adresa = text(c.adresa, "ADRESA");
    p.emplace_back(QStringLiteral("[Domiciliu]"), addressText(adresa, text(c.localit, "LOCALIT")));
    p.emplace_back(QStringLiteral("[CNP]"), cnp);
    p.emplace_back(QStringLiteral("[Motiv]"), text(c.motivr, "MOTIVR"));
    p.emplace_back(QStringLiteral("[SECRETAR]"), inst.viceprimar);
    p.emplace_back(QStringLiteral("[CONTABIL]"), inst.contabil);
    p.emplace_back(QStringLiteral("[SUMA]"), wholeNumber(cuantum));
    // The letter is chosen from the amount rounded as [SUMA] prints it, so the two agree: 84.6
    // prints as 85 and is looked up as 85.
    p.emplace_back(QStringLiteral("[LITERA]"), QString(aid::bracketLetter(qint64(std::llround(cuantum)), brackets)));
    p.emplace_back(QStringLiteral("[PERIOADA]"), wholeNumber(number(c.nrLuni, "NR_LUNI")));
    p.emplace_back(QStringLiteral("[TOTAL]"), wholeNumber(number(c.total, "TOTAL")));
    p.emplace_back(QStringLiteral("[CUAJUT]"), text(c.cuajut, "CUAJUT"));
    addSupplement(p, QStringLiteral("[SL]"), QStringLiteral("[SUMAL]"), number(c.sumaL, "SUMAL"));
    addSupplement(p, QStringLiteral("[SG]"), QStringLiteral("[SUMAG]"), number(c.sumaG, "SUMAG"));
    addSupplement(p, QStringLiteral("[SE]"), QStringLiteral("[SUMAE]"), number(c.sumaE, "SUMAE"));
    addSupplement(p, QStringLiteral("[ST]"), QStringLiteral("[SUMAT]"), number(c.sumaT, "SUMAT"));
    // [CALCUL]: the short form of the row's calculation sheet; empty for a result that does
    // not hold the amount columns.
    QString sheet;
    // The pair is added below even when the sheet stays empty, so the placeholder does not remain
    // in the printed text.
    if (calculation && c.amounts.complete())
        sheet = calculationParagraph(
            explainAmounts(aid::amountsOfRow(rows, r, c.amounts), brackets, QDate::currentDate()));
    p.emplace_back(QStringLiteral("[CALCUL]"), sheet);
    return p;
}

// The templates are defined in this source file, so other files can link only to the forms
// instantiated here. A third kind of result needs its own two lines.
template DispositionColumns::DispositionColumns(const ResultSet&);
template DispositionColumns::DispositionColumns(const KeptRows&);
template Pairs dispositionPairs(const ResultSet&, int, const DispositionColumns&, const Institution&, const QDate&,
                                const aid::BracketTable&, bool);
template Pairs dispositionPairs(const KeptRows&, int, const DispositionColumns&, const Institution&, const QDate&,
                                const aid::BracketTable&, bool);

Pairs referatPairs(const Row& row, const Institution& inst) {
    Pairs p;
    // Supplements are cut toward zero while the aid and the total are rounded: 85.9 appears as
    // "85" in [SUPL] but would be "86" in [SUMA].
    auto cut = [](double v) { return QString::number(qint64(std::trunc(v))); };
    p.emplace_back("[JUDET]", inst.judet);
    // The blank after the form of address is part of the value here, unlike [DLUI] in the
    // dispositions.
    p.emplace_back("[Dlui]", addressee(row.text("CNP")) + " ");
    p.emplace_back("[NUME]", row.text("SUBSEMN"));
    p.emplace_back("[NRCERERE]", wholeNumber(row.number("NR_CERE")));
    p.emplace_back("[DATACERERE]", dateText(row.value("DATACERE")));
    p.emplace_back("[Domiciliu]", addressText(row.text("ADRESA"), row.text("LOCALIT")));
    p.emplace_back("[CNP]", row.text("CNP"));
    p.emplace_back("[SUMA]", wholeNumber(row.number("CUANTUM")));
    p.emplace_back("[TOTAL]", wholeNumber(row.number("TOTAL")));
    p.emplace_back("[INTOCMIT]", inst.intocmit);
    p.emplace_back("[SECRETAR]", inst.viceprimar);
    p.emplace_back("[DIRECTOR]", inst.director);
    p.emplace_back("[LOCALIT]", inst.primaria);
    p.emplace_back("[SUPL]", cut(row.number("SUMAL")));
    p.emplace_back("[SUPG]", cut(row.number("SUMAG")));
    p.emplace_back("[SUPT]", cut(row.number("SUMAT")));
    p.emplace_back("[SUPE]", cut(row.number("SUMAE")));
    // No bracket table is passed in, so the text follows the one loaded at the time of the call.
    p.emplace_back("[CALCUL]", calculationOf(row, aid::loadedBrackets(), QDate::currentDate()));
    return p;
}

// Only the first blank divides: "A B C" gives "A" and "B C". A name without a blank goes whole
// into the first part and leaves the second empty.
std::pair<QString, QString> splitName(const QString& name) {
    const qsizetype blank = name.indexOf(' ');
    if (blank < 0) return {name, QString()};
    return {name.left(blank), name.mid(blank + 1)};
}

// The form has a fixed number of places for people, so the member lists are spread over numbered
// placeholders and the free places are filled with dashes. Without the dashes the bare placeholder
// names would show in the printed form.
Pairs formPairs(const Row& row, const Institution& inst, const QDate& today, const FormMembers& members) {
    Pairs p;
    const auto [nume, prenume] = splitName(row.text("SUBSEMN"));
    const double sl = row.number("SUMAL"), sg = row.number("SUMAG"), se = row.number("SUMAE"),
                 st = row.number("SUMAT");
    auto mark = [](double v) { return v > 0 ? QString("X") : QString(" "); };
    const QString dataCere = dateText(row.value("DATACERE"));
    p.emplace_back("[UAT]", inst.primaria);
    p.emplace_back("[NR_CERE]", wholeNumber(row.number("NR_CERE")));
    p.emplace_back("[DATAAZI]", today.toString("dd.MM.yyyy"));
    p.emplace_back("[DATACERE]", dataCere);
    p.emplace_back("[NUME]", nume);
    p.emplace_back("[PRENUME]", prenume);
    p.emplace_back("[CNP]", row.text("CNP"));
    p.emplace_back("[ADRESA]", row.text("ADRESA"));
    p.emplace_back("[LOCALITATEA]", row.text("LOCALIT"));
    p.emplace_back("[JUDET]", inst.judet);
    p.emplace_back("[TVENIT]", twoDecimals(row.number("TVENIT")));
    p.emplace_back("[VENITM]", twoDecimals(row.number("VENITM")));
    p.emplace_back("[AI]", row.text("CUAJUT"));
    // One mark for all supplements together: a single one above 0 is enough to set it.
    p.emplace_back("[SU]", mark(sl + sg + se + st));
    p.emplace_back("[SL]", mark(sl));
    p.emplace_back("[SG]", mark(sg));
    p.emplace_back("[SE]", mark(se));
    p.emplace_back("[ST]", mark(st));
    p.emplace_back("[FURNT]", " " + row.text("FURNT"));
    p.emplace_back("[FURNG]", " " + row.text("FURNG"));
    p.emplace_back("[FURNE]", " " + row.text("FURNE"));
    p.emplace_back("[CODCLT]", " " + row.text("CODCLT"));
    p.emplace_back("[CODCLG]", " " + row.text("CODCLG"));
    p.emplace_back("[CODCLE]", " " + row.text("CODCLE"));
    p.emplace_back("[PODG]", " " + row.text("PODG"));
    p.emplace_back("[PODE]", " " + row.text("PODE"));
    const qint64 c14 = qint64(row.number("COPII14")), c18 = qint64(row.number("COPII18"));
    // The children are taken out of the member count, as the form shows them apart: NR_MEMBRI 5
    // with COPII14 2 and COPII18 1 gives 2 here and 3 in [NR_COPII].
    p.emplace_back("[NR_MEMBRI]", QString::number(qint64(row.number("NR_MEMBRI")) - c14 - c18));
    p.emplace_back("[NR_COPII]", QString::number(c14 + c18));

    int n = 0;
    for (const Member& m : members.children) {
        ++n;
        const auto [s, f] = splitName(m.titular);
        p.emplace_back(QString("[NUMEC%1]").arg(n), s);
        p.emplace_back(QString("[PRENUMEC%1]").arg(n), f);
        p.emplace_back(QString("[CNPC%1]").arg(n), m.cnp);
    }
    // Goes on from the first free place: after three children n starts at 4 and the places 4 to 16
    // get dashes. With 16 or more children the loop does not run.
    for (++n; n <= 16; ++n) {
        p.emplace_back(QString("[NUMEC%1]").arg(n), "-");
        p.emplace_back(QString("[PRENUMEC%1]").arg(n), "-");
        p.emplace_back(QString("[CNPC%1]").arg(n), "-");
    }
    // Only the first partner is printed; further entries in the list are passed over.
    if (!members.partners.empty()) {
        const Member& m = members.partners.front();
        const auto [s, f] = splitName(m.titular);
        p.emplace_back("[NUMEP]", s);
        p.emplace_back("[PRENUMEP]", f);
        p.emplace_back("[CNPP]", m.cnp);
        p.emplace_back("[VENITP]", twoDecimals(m.venit));
    } else {
        for (const char* ph : {"[NUMEP]", "[PRENUMEP]", "[CNPP]", "[VENITP]"}) p.emplace_back(ph, "-");
    }
    // The adults have their own numbering, so the counter left over from the children must start
    // again.
    n = 0;
    for (const Member& m : members.adults) {
        ++n;
        const auto [s, f] = splitName(m.titular);
        p.emplace_back(QString("[NUMEA%1]").arg(n), s);
        p.emplace_back(QString("[PRENUMEA%1]").arg(n), f);
        p.emplace_back(QString("[CNPA%1]").arg(n), m.cnp);
        p.emplace_back(QString("[VENITA%1]").arg(n), twoDecimals(m.venit));
    }
    // Adults have a fourth placeholder, the income, which needs its dash as well.
    for (++n; n <= 16; ++n)
        for (const char* f : {"[NUMEA%1]", "[PRENUMEA%1]", "[CNPA%1]", "[VENITA%1]"})
            p.emplace_back(QString(f).arg(n), "-");
    p.emplace_back("[DATACERE]", dataCere);
    // Uses the caller's date, so the sheet's date agrees with [DATAAZI] on the same form.
    p.emplace_back("[CALCUL]", calculationOf(row, aid::loadedBrackets(), today));
    return p;
}

}  // namespace focuvia::docs
