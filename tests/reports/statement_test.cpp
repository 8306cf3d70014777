// The payment statement on the hand-worked register: three selections, the marker order
// and the signatures, read back with openpyxl.
#include "reports/statement/PaymentStatement.h"
#include "reports/AgencyFixture.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "xlsx/ReadBack.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::statement;
using namespace focuvia::test;

namespace {

class Statement : public testing::Test {
protected:
    AgencyFixture fx;
    void SetUp() override { insertRegister(fx.db, fx.w(), registerRows()); }
    QStringList names(const ReadBack& rb, const QString& sheet) {
        QStringList out;
        for (int r = 11;; ++r) {
            const QJsonValue v = rb.cell(sheet, "B" + QString::number(r));
            if (!v.isString() || v.toString() == "TOTAL GENERAL") break;
            out << v.toString();
        }
        return out;
    }
};

TEST_F(Statement, AllLettersAndLocalitiesListTheApprovedAndModified) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    Selection s;
    s.period = "decembrie 2023";
    const QString path = buildPaymentStatement(fx.db, fx.w(), fx.settings, kDec2023, s);
    ReadBack rb = readWithOpenpyxl(path);
    ASSERT_TRUE(rb.error.isEmpty()) << rb.error.toStdString();
    EXPECT_EQ(rb.sheetNames(), QStringList({"Cumulat", "Ajutoare", "Suplimente"}));
    // DINU (stopped) and FLOREA (rejected) never appear; November's row is another month.
    EXPECT_EQ(names(rb, "Cumulat"), QStringList({"ALBU ION", "BARBU ANA", "COSMA DAN", "ENE MARIA", "GHEORGHE VASILE"}));
    EXPECT_EQ(names(rb, "Ajutoare"), names(rb, "Cumulat"));
    EXPECT_EQ(names(rb, "Suplimente"), QStringList({"ALBU ION", "BARBU ANA", "COSMA DAN"}));
    EXPECT_EQ(rb.cell("Cumulat", "A2").toString(), "Judet   12 - CLUJ");
    EXPECT_EQ(rb.cell("Cumulat", "A3").toString(), "Primaria   12345678 - SAT NOU");  // not "#PRIMAR"+"IA"
    EXPECT_EQ(rb.cell("Suplimente", "D6").toString(), "decembrie 2023");
    EXPECT_EQ(rb.cell("Cumulat", "D11").toString(), "12/");
    EXPECT_EQ(rb.cell("Cumulat", "E11").toString(), "date:2023-11-03");
    EXPECT_EQ(rb.cell("Cumulat", "A15").toInt(), 5);
    // Total row 12 -> 16, over the filled rows only: the column numbers of row 9 stay out.
    EXPECT_EQ(rb.cell("Cumulat", "I16").toString(), "=SUM(I10:I15)");
    EXPECT_EQ(rb.cell("Cumulat", "N11").toString(), "=I11+J11+K11+L11+M11");
    EXPECT_TRUE(rb.cell("Cumulat", "J11").isNull());  // zero amounts stay empty
    // Signatures: DIRECTOR and CONTABIL blank.
    EXPECT_EQ(rb.cell("Cumulat", "B19").toString(), "PRIMAR,");
    EXPECT_EQ(rb.cell("Cumulat", "B20").toString(), "POPESCU PRIMAR");
    EXPECT_EQ(rb.cell("Cumulat", "F19").toString(), " ");
    EXPECT_EQ(rb.cell("Cumulat", "J20").toString(), "IONESCU");
    QString why;
    EXPECT_TRUE(convertWithLibreOffice(path, why)) << why.toStdString();
}

TEST_F(Statement, LettersLocalityAndDirector) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    fx.settings.write("SETARI", "DIRECTOR", "DIR ECTOR");
    fx.settings.write("SETARI", "CONTABIL", "CONTA BIL");
    Selection s;
    s.firstLetter = "C";
    s.lastLetter = "E";
    const QString path = buildPaymentStatement(fx.db, fx.w(), fx.settings, kDec2023, s);
    ReadBack rb = readWithOpenpyxl(path);
    EXPECT_EQ(names(rb, "Cumulat"), QStringList({"COSMA DAN", "ENE MARIA"}));
    EXPECT_EQ(rb.cell("Cumulat", "B16").toString(), "DIRECTOR,");
    EXPECT_EQ(rb.cell("Cumulat", "B17").toString(), "DIR ECTOR");
    EXPECT_EQ(rb.cell("Cumulat", "F16").toString(), "Contabil,");
    s = Selection{};
    s.locality = "ALTA";
    rb = readWithOpenpyxl(buildPaymentStatement(fx.db, fx.w(), fx.settings, kDec2023, s));
    EXPECT_TRUE(names(rb, "Cumulat").isEmpty());
    EXPECT_EQ(rb.cell("Cumulat", "B12").toString(), "TOTAL GENERAL");  // empty selection: no row inserted
    EXPECT_EQ(monthLocalities(fx.db, fx.w(), kDec2023), QStringList({"SAT NOU"}));
}

TEST_F(Statement, MissingModelIsReportedByName) {
    QFile::remove(fx.w().dataFile("Stat.xlsx"));
    try {
        buildPaymentStatement(fx.db, fx.w(), fx.settings, kDec2023, Selection{});
        FAIL();
    } catch (const XlsxError& e) {
        EXPECT_EQ(e.message(), "\rNu gasesc modelul Stat.xlsx!");
    }
}

}  // namespace
