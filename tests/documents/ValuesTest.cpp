// Placeholder values that the golden documents do not pin on their own.
#include "documents/DocumentValues.h"

#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::docs;

namespace {

// Checks the small functions that turn stored values into the text of document placeholders, then
// the full list of pairs made for one application. The single functions are tried with odd input
// such as blanks, impossible dates and missing parts; the last test shows them at work together
// and fixes the order of the list's ends.
TEST(DocumentValues, AddresseeFollowsTheSexDigitOfTheCnp) {
    // Among the first digits listed, odd ones up to 7 give the masculine form and even ones the
    // feminine; 9 gives both, and an empty code falls to the feminine.
    const std::pair<const char*, const char*> cases[] = {
        {"1800101120015", "domnului"}, {"3800101120015", "domnului"}, {"5010101120015", "domnului"},
        {"7010101120015", "domnului"}, {"2800101120015", "doamnei"},  {"4800101120015", "doamnei"},
        {"6010101120015", "doamnei"},  {"8010101120015", "doamnei"},  {"9010101120015", "domnului/doamnei"},
        {"", "doamnei"}};
    for (const auto& [cnp, expected] : cases) EXPECT_EQ(addressee(cnp), expected) << cnp;
}

TEST(DocumentValues, DatesPrintAsDayMonthYearAndEmptyWhenMissing) {
    // Stored dates may be year-first or already in printed form, with spaces around them. A day
    // that does not exist, such as 29 February 2023, prints as nothing.
    const std::pair<const char*, const char*> texts[] = {
        {"2021-11-05", "05.11.2021"}, {"2024-02-29", "29.02.2024"}, {" 2021-11-05 ", "05.11.2021"},
        {"05.11.2021", "05.11.2021"}, {"2023-02-29", ""},           {"2021-13-01", ""},
        {"2021-11-0x", ""},           {"", ""}};
    for (const auto& [stored, printed] : texts) EXPECT_EQ(dateText(QString(stored)), printed) << stored;
    EXPECT_EQ(dateText(QDate(2022, 1, 31)), "31.01.2022");
    EXPECT_EQ(dateText(QVariant()), "");
}

TEST(DocumentValues, NumbersAndPlaces) {
    EXPECT_EQ(wholeNumber(250.0), "250");
    EXPECT_EQ(shortNumber(20.5), "20.5");
    EXPECT_EQ(shortNumber(10), "10");
    EXPECT_EQ(twoDecimals(1234.5), "1234.50");
    EXPECT_EQ(addressText("  Str. Lunga 3 ", " Sanpetru "), "Str. Lunga 3, Sanpetru");
    EXPECT_EQ(addressText("Str. Lunga 3", "  "), "Str. Lunga 3");
    // The article ends in a space, ready for the place name, and the type does not.
    EXPECT_EQ(localityType(2) + localityArticle(2), "MUNICIPIULmunicipiului ");
    EXPECT_EQ(localityType(1) + localityArticle(1), "ORASULorasului ");
    // The name is split at the first space, so later given names stay together.
    EXPECT_EQ(splitName("Pop").second, "");
    EXPECT_EQ(splitName("Pop Ana Maria").second, "Ana Maria");
}

// The letter of the aid's bracket, the supplement marks and an empty disposition number.
TEST(DocumentValues, DispositionPairsOfOneRow) {
    const QStringList cols{"NR_DISP", "DATADISP", "CNP", "SUBSEMN", "NR_CERE", "DATACERE", "ADRESA", "LOCALIT",
                           "MOTIVR", "CUANTUM", "NR_LUNI", "TOTAL", "CUAJUT", "SUMAL", "SUMAG", "SUMAE", "SUMAT",
                           "STATUT", "TVENIT", "NR_MEMBRI"};
    const aid::BracketTable brackets;
    // The values follow the order of cols. The disposition number "0" stands for none and must
    // print empty, as must the missing date.
    const ResultSet rs(cols, {{"0", QVariant(), "2800101120015", "Pop Ana", qint64(7), "2021-11-05", "Str. 1", "",
                               "", double(brackets.amount(3)), qint64(5), 2000.0, "X", 20.5, 0.0, 0.0, 0.0, "APROBAT", 880.0,
                               qint64(2)}});
    Institution inst;
    inst.tiploc = 1;
    const Pairs p = dispositionPairs(Row{rs, 0}, inst, QDate(2021, 12, 1), brackets);
    auto value = [&](const QString& ph) {
        for (const auto& [k, v] : p)
            if (k == ph) return v;
        // Tells a placeholder that is not in the list from one whose value is empty.
        return QString("<absent>");
    };
    EXPECT_EQ(value("[NR]"), "");
    EXPECT_EQ(value("[DATA]"), "");
    EXPECT_EQ(value("[LITERA]"), "c");
    EXPECT_EQ(value("[NRDATACERE]"), "7/05.11.2021");
    // The supplement of 20.5 prints with its X, the zero one as a blank and 0.
    EXPECT_EQ(value("[SL]") + value("[SUMAL]") + "|" + value("[SG]") + value("[SUMAG]"), "X20.5| 0");
    EXPECT_EQ(value("[DLUI]"), "doamnei");
    EXPECT_EQ(value("[TIPLOC]"), "ORASUL");
    EXPECT_EQ(value("[DATA01]"), "01.12.2021");
    EXPECT_EQ(p.front().first, "[JUDET]");
    // The short form of the calculation sheet comes last, after the row's own values.
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(p[p.size() - 2].first, "[SUMAT]");
    EXPECT_EQ(p.back().first, "[CALCUL]");
    EXPECT_TRUE(p.back().second.contains("Pentru 5 luni: 5 x 400.00 = 2000.00 lei.")) << qPrintable(p.back().second);
}

}  // namespace
