// Numbering of dispositions and dating of applications over a range of the working month.
#include "documents/Numbering.h"
#include "documents/DocsFixture.h"

using namespace focuvia;
using namespace focuvia::docs;
using namespace focuvia::test;

namespace {

class Numbering : public DocsFixture {
protected:
    // Applications 1..6 of the working month: 1-2 approved, 3 approved with modification,
    // 4 modified, 5 stopped, 6 rejected; application 1 also in another month.
    void SetUp() override {
        DocsFixture::SetUp();
        addApplication(1, 1);
        addApplication(2, 2, {{"NR_DISP", "55"}, {"DATADISP", "2021-10-01"}});
        addApplication(3, 3, {{"CUMODIF", "X"}});
        addApplication(4, 4, {{"STATUT", "MODIFICAT"}});
        addApplication(5, 5, {{"STATUT", "INCETAT"}});
        addApplication(6, 6, {{"STATUT", "RESPINS"}, {"NR_DISP", "9"}, {"DATADISP", "2021-10-02"}});
        addApplication(7, 1, {{"LUNACRT", kOtherMonth}, {"NR_DISP", "77"}});
    }
    QStringList numbers() {
        QStringList out;
        for (qint64 id = 1; id <= 6; ++id) out << column(id, "NR_DISP");
        return out;
    }
};

struct NumberingCase {
    const char* name;
    qint64 from, to, first;
    int entry;
    bool nrFix, delDisp;
    QStringList expected;  // NR_DISP of rows 1..6 afterwards
};

const NumberingCase kCases[] = {
    {"AllConsecutive", 1, 5, 100, 0, false, false, {"100", "101", "102", "103", "104", "9"}},
    {"ApprovedSameNumber", 1, 6, 40, 1, true, false, {"40", "40", "", "", "", "9"}},
    {"ApprovedWithModification", 1, 6, 7, 2, false, false, {"", "55", "7", "", "", "9"}},
    {"Modified", 1, 6, 7, 3, false, false, {"", "55", "", "7", "", "9"}},
    {"Stopped", 1, 6, 7, 4, false, false, {"", "55", "", "", "7", "9"}},
    {"Rejected", 1, 6, 8, 5, false, false, {"", "55", "", "", "", "8"}},
    {"DeleteOthers", 3, 4, 20, 0, false, true, {"", "", "20", "21", "", ""}},
};

class NumberingCases : public Numbering, public ::testing::WithParamInterface<NumberingCase> {};

TEST_P(NumberingCases, WritesTheRangeAndKeepsTheRest) {
    const NumberingCase& c = GetParam();
    NumberingInput in{c.from, c.to, c.first, QDate(2021, 11, 20), c.entry, c.delDisp, c.nrFix};
    ASSERT_FALSE(checkNumbering(in).has_value());
    numberDispositions(db, w, op, kMonth, in);
    EXPECT_EQ(numbers(), c.expected);
    for (qint64 id = 1; id <= 6; ++id) {
        const QString nr = column(id, "NR_DISP");
        const QString date = column(id, "DATADISP");
        if (nr.isEmpty()) {
            EXPECT_TRUE(date.isEmpty()) << id;
        } else if (nr != "55" && nr != "9") {
            EXPECT_EQ(date, "2021-11-20") << id;
        }
    }
    EXPECT_EQ(column(7, "NR_DISP"), "77");  // another month is never touched
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Numerotare dispozitii");
    EXPECT_EQ(op.messages[0].text, "\rDispozitiile au fost numerotate.");
    EXPECT_EQ(op.progressTexts, QStringList{"Renumerotez ..."});
    EXPECT_FALSE(op.progressVisible);
}

INSTANTIATE_TEST_SUITE_P(Docs, NumberingCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberingEntries, ApprovedChecksTheFixedNumber) {
    ASSERT_EQ(numberingEntries().size(), 6);
    for (int e = 0; e < 6; ++e) EXPECT_EQ(nrFixForEntry(e), numberingEntries()[e] == "Aprobate");
}

TEST(NumberingChecks, RefusesZerosAndReversedRanges) {
    struct C {
        qint64 from, to, first;
        const char* text;
        const char* field;
    } cases[] = {{0, 5, 1, "Numar incorect!", "NumericEdit1"},
                 {1, 0, 1, "Numar incorect!", "NumericEdit2"},
                 {1, 5, 0, "Numar incorect!", "NumericEdit3"},
                 {10, 2, 1, "Intervalul ales este incorect!", "NumericEdit1"}};
    for (const C& c : cases) {
        const auto p = checkNumbering({c.from, c.to, c.first, QDate(2021, 1, 1)});
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->text, c.text);
        EXPECT_EQ(p->field, c.field);
    }
    const auto d = checkDating({10, 2, QDate(2021, 1, 1)});
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->text, "Intervalul ales este incorect!");
    EXPECT_FALSE(checkDating({2, 2, QDate(2021, 1, 1)}).has_value());
}

TEST_F(Numbering, DatesTheRangeOfTheWorkingMonthOnly) {
    EXPECT_EQ(setApplicationDates(db, w, op, kMonth, {2, 4, QDate(2021, 12, 3)}), 3);
    EXPECT_EQ(column(1, "DATACERE"), "2021-11-05");
    for (qint64 id : {2, 3, 4}) EXPECT_EQ(column(id, "DATACERE"), "2021-12-03");
    EXPECT_EQ(column(5, "DATACERE"), "2021-11-05");
    EXPECT_EQ(column(7, "DATACERE"), "2021-11-05");
    EXPECT_EQ(op.lastText(), "Cererilor specificate li s-a setat data.");
    EXPECT_EQ(op.messages.back().title, "Cereri");
}

TEST_F(Numbering, NumbersFollowTheApplicationNumbersNotTheOrderOfTheRows) {
    addApplication(11, 30);
    addApplication(12, 20);
    addApplication(13, 25);
    addApplication(14, 25);  // the same number as 13, entered after it
    EXPECT_EQ(numberDispositions(db, w, op, kMonth, {20, 30, 7, QDate(2021, 11, 20)}), 4);
    EXPECT_EQ(column(12, "NR_DISP"), "7");
    EXPECT_EQ(column(13, "NR_DISP"), "8");
    EXPECT_EQ(column(14, "NR_DISP"), "9");
    EXPECT_EQ(column(11, "NR_DISP"), "10");
    EXPECT_EQ(numbers(), (QStringList{"", "55", "", "", "", "9"}));  // outside the range: kept
}

TEST_F(Numbering, EmptySelectionStillSaysDone) {
    numberDispositions(db, w, op, kMonth, {50, 60, 1, QDate(2021, 11, 20)});
    EXPECT_EQ(numbers(), (QStringList{"", "55", "", "", "", "9"}));
    EXPECT_EQ(op.lastText(), "\rDispozitiile au fost numerotate.");
}

}  // namespace
