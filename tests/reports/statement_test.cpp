// The payment statement on the hand-worked register: three selections, the marker order
// and the signatures, read back with openpyxl.
#include "reports/statement/PaymentStatement.h"
#include "reports/AgencyFixture.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "xlsx/ReadBack.h"
#include "support/Programs.h"

#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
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

// The sheets of aids and of supplements are made from the first sheet's rows: each lists
// exactly what its own selection selects, in its order, also among equal names and where
// the amounts are zero or missing.
TEST_F(Statement, EachSheetListsWhatItsOwnSelectionSelects) {
    std::vector<std::string> cnps;
    for (int i = 0; i < 60; ++i) cnps.push_back(QString("2%1").arg(900101000000LL + i).toStdString());
    const char* names[] = {"POP ANA", "BALAN ION", "POP ANA", "MIHAI ION"};
    std::vector<RegisterRow> rows;
    for (int i = 0; i < 60; ++i) {
        const double cuantum = i % 3 == 0 ? 0 : 50.0 + i, sumag = i % 4 == 1 ? 12.5 : 0, sumat = i % 5 == 2 ? 7 : 0;
        rows.push_back({qint64(500 + i), kDec2023, names[i % 4], cnps[size_t(i)].c_str(), 2, 400, "X", 0, sumag, 0,
                        sumat, cuantum, 5, cuantum * 5, i % 2 ? "APROBAT" : "MODIFICAT", "", "", "", "9",
                        "2023-12-02"});
    }
    insertRegister(fx.db, fx.w(), rows);
    // missing amounts: the total of some, a supplement of others (counted as 0)
    const QString t = Database::table(fx.w().table("Cereri"));
    fx.db.exec("UPDATE " + t + " SET TOTAL = NULL WHERE NRCRT IN (507, 511, 530)");
    fx.db.exec("UPDATE " + t + " SET SUMAG = NULL WHERE NRCRT IN (505, 509, 512)");

    const auto listed = [&](XlsxTemplate& x, int sheet) {
        x.selectSheet(sheet);
        QStringList out;
        // (an empty selection leaves the marker row empty)
        for (int r = 11; x.cellText(r, 2) != "TOTAL GENERAL" && r < 200; ++r)
            if (!x.cellText(r, 2).isEmpty()) out << x.cellText(r, 2) + " " + x.cellText(r, 3);
        return out;
    };
    Selection all, letters, none;
    letters.firstLetter = "B";
    letters.lastLetter = "M";
    none.locality = "ALTA";
    for (const Selection& s : {all, letters, none}) {
        XlsxTemplate x;
        ASSERT_TRUE(x.openTemplate(buildPaymentStatement(fx.db, fx.w(), fx.settings, kDec2023, s), fx.w().tempFolder));
        for (int sheet = 1; sheet <= 3; ++sheet) {
            const SheetQuery q = sheetQuery(fx.w(), kDec2023, s, sheet);
            const ResultSet selected = fx.db.query(q.sql, q.params);
            QStringList expected;
            for (const QVariantList& r : selected.rows())
                expected << r.at(1).toString() + " " + r.at(2).toString();
            EXPECT_EQ(listed(x, sheet), expected) << "sheet " << sheet << ", letters " << s.firstLetter.toStdString()
                                                  << "-" << s.lastLetter.toStdString();
        }
    }
}

// A month of a few thousand applications: the sheets are written from the row spools
// straight into the file; the workbook is well formed, lists every row in name order, and
// its totals and cached values are what LibreOffice computes.
TEST_F(Statement, LargeMonthTotalsHoldAsLibreOfficeComputesThem) {
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    constexpr int kRows = 3000;
    std::vector<std::string> titulars, cnps;
    for (int i = 0; i < kRows; ++i) {
        titulars.push_back(QString::fromUtf8("ŢĂRANU %1 ŞTEFAN").arg(kRows - i, 5, 10, QChar('0')).toStdString());
        cnps.push_back(QString("1%1").arg(800101000000LL + i).toStdString());
    }
    std::vector<RegisterRow> rows;
    int approved = 0, withSupplements = 0;
    double aid = 0;
    for (int i = 0; i < kRows; ++i) {
        const bool refused = i % 10 == 9;
        const double cuantum = 100 + 25 * (i % 7), sumag = i % 3 == 0 ? 10.5 : 0, sumae = i % 4 == 1 ? 30 : 0;
        const qint64 luni = 1 + i % 5;
        rows.push_back({qint64(1000 + i), kDec2023, titulars[size_t(i)].c_str(), cnps[size_t(i)].c_str(), 1 + i % 4,
                        300.0 + i % 900, "X", 0, sumag, sumae, 0, cuantum, luni, cuantum * double(luni),
                        refused ? "RESPINS" : (i % 2 ? "MODIFICAT" : "APROBAT"), "ELECTRICA", "ENGIE", "", "7",
                        "2023-12-01"});
        if (refused) continue;
        ++approved;
        aid += cuantum * double(luni);
        if (sumag + sumae > 0) ++withSupplements;
    }
    fx.db.exec("BEGIN");
    insertRegister(fx.db, fx.w(), rows);
    fx.db.exec("COMMIT");
    Selection s;
    s.period = "decembrie 2023";
    const QString path = buildPaymentStatement(fx.db, fx.w(), fx.settings, kDec2023, s);
    ReadBack rb = readWithOpenpyxl(path);
    ASSERT_TRUE(rb.error.isEmpty()) << rb.error.toStdString();
    const int listed = approved + 5;  // with the hand-worked register's five
    const QStringList cumulat = names(rb, "Cumulat");
    ASSERT_EQ(cumulat.size(), listed);
    EXPECT_TRUE(std::is_sorted(cumulat.begin(), cumulat.end()));
    EXPECT_EQ(names(rb, "Suplimente").size(), withSupplements + 3);
    const QString total = QString::number(11 + listed);
    EXPECT_EQ(rb.cell("Cumulat", "B" + total).toString(), "TOTAL GENERAL");
    EXPECT_EQ(rb.cell("Cumulat", "I" + total).toString(), "=SUM(I10:I" + QString::number(10 + listed) + ")");
    EXPECT_EQ(rb.cell("Cumulat", "A" + QString::number(10 + listed)).toInt(), listed);
    // What a reader that does not recalculate shows: with the hand-worked rows' 3850.
    XlsxTemplate back;
    ASSERT_TRUE(back.openTemplate(path, fx.w().tempFolder));
    EXPECT_DOUBLE_EQ(back.cellText(11 + listed, 9).toDouble(), aid + 3850);
    // The first sheet as LibreOffice computes it: the totals of the aid (I) and of the
    // row sums (N) over every listed row.
    bool skipped = false;
    QString why;
    QTemporaryDir tmp;
    const QString csv = tmp.path() + "/Stat.xlsx";
    ASSERT_TRUE(QFile::copy(path, csv));
    const QList<QStringList> sheet = computeWithLibreOffice(csv, &skipped, &why);
    if (skipped) GTEST_SKIP() << "soffice missing";
    ASSERT_GT(sheet.size(), 10 + listed) << why.toStdString();
    // The line's cells again, quotes respected; a number as shown, group separators dropped.
    auto cells = [](const QStringList& split) {
        QStringList out;
        QString cur;
        bool quoted = false;
        for (QChar ch : split.join(',')) {
            if (ch == '"') quoted = !quoted;
            else if (ch == ',' && !quoted) { out << cur; cur.clear(); }
            else cur += ch;
        }
        return out << cur;
    };
    auto number = [](QString t) {
        t.remove(' ');
        if (t.count('.') == 1) t.remove(',');
        return t.toDouble();
    };
    // (texts of several lines in the heads make more lines than rows: the total is sought)
    int at = 0;
    while (at < sheet.size() && cells(sheet.at(at)).value(1) != "TOTAL GENERAL") ++at;
    ASSERT_LT(at, sheet.size());
    const QStringList totalRow = cells(sheet.at(at));
    EXPECT_DOUBLE_EQ(number(totalRow.value(8)), aid + 3850) << totalRow.join('|').toStdString();
    EXPECT_GT(number(totalRow.value(13)), aid + 3850);  // the row sums add the supplements
    EXPECT_EQ(cells(sheet.at(at - 1)).value(0), QString::number(listed));
    EXPECT_EQ(cells(sheet.at(at - listed)).value(0), "1");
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
