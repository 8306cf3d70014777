// The calculation sheet: for every case of the aid rules the sheet tells the amounts the
// save and the recomputation store; the reasons name the row and its limits; the shipped
// model is filled (and printed through LibreOffice); [CALCUL] reaches the dispositions;
// focuvia-tool explain writes the sheet of an application by its number.
#include "applications/aid_cases.h"
#include "documents/CalculationSheet.h"
#include "documents/DocsFixture.h"
#include "documents/DocumentValues.h"
#include "support/LibreOffice.h"
#include "support/ToolProcess.h"

#include <QTemporaryDir>

using namespace focuvia;
using namespace focuvia::aid::cases;

namespace {

// One fixed day for the sheets here, so their text does not depend on when the tests run.
const QDate kDay(2024, 3, 15);

// The parts of the sheet a reader sees, as one text.
QString sheetText(const docs::CalculationSheet& s) {
    // Joining the parts lets a test look for a sentence without knowing which part of the sheet
    // holds it.
    return (docs::bracketLines(s) + docs::aidLines(s) + docs::supplementLines(s) + docs::noteLines(s)).join('\n') +
           '\n' + docs::calculationParagraph(s);
}

// The sheet computes the amounts again from the stored row and the table, so with the table the
// row was saved with, both must agree. The paragraph must also show the product itself, for
// example 5 x 400.00 = 2000.00 lei.
void expectTellsTheStoredAmounts(const aid::Amounts& stored, const aid::BracketTable& table) {
    const docs::CalculationSheet s = docs::explainAmounts(stored, table, kDay);
    EXPECT_EQ(s.computed.amounts.total, stored.total);
    EXPECT_EQ(s.computed.amounts.cuantum, stored.cuantum);
    EXPECT_EQ(s.computed.amounts.nrLuni, stored.nrLuni);
    const QString totalLine = QString("%1 x %2 = %3 lei.").arg(stored.nrLuni).arg(stored.cuantum.text(2), stored.total.text(2));
    EXPECT_TRUE(docs::calculationParagraph(s).contains(totalLine)) << qPrintable(docs::calculationParagraph(s));
}

TEST(CalculationSheet, TellsTheAmountsOfEveryBracketCase) {
    for (const AmountCase& c : amountCases()) {
        SCOPED_TRACE(c.name);
        aid::SaveInput in;
        // A case that is not eligible goes in through the status text: RESPINS gets no aid
        // whatever the income.
        in.statut = c.eligible ? "APROBAT" : "RESPINS";
        in.totalIncome = c.income;
        in.members = double(c.members);
        in.aidBox = true;
        in.months = 5;
        const aid::Amounts stored = aid::amountsOnSave(in, c.table);
        // Ties the stored amount to the case's own figure first; otherwise the save and the sheet
        // could agree on the same wrong amount.
        EXPECT_EQ(stored.cuantum, aid::Money::lei(c.expected));
        expectTellsTheStoredAmounts(stored, c.table);
        EXPECT_EQ(docs::explainAmounts(stored, c.table, kDay).computed.bracket.amount, c.expected);
    }
}

TEST(CalculationSheet, TellsTheAmountsOfEverySaveCase) {
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.name);
        const aid::Amounts stored = aid::amountsOnSave(c.in, c.table);
        expectTellsTheStoredAmounts(stored, c.table);
        // What the save stored is what the current settings give: nothing to point out.
        EXPECT_EQ(docs::noteLines(docs::explainAmounts(stored, c.table, kDay)),
                  QStringList{"Sumele memorate in cerere sunt cele calculate cu setarile de acum."});
    }
}

TEST(CalculationSheet, TellsTheAmountsOfEveryRecalculationCase) {
    for (const RecalcCase& c : recalcCases()) {
        SCOPED_TRACE(c.name);
        // A copy, because recalculateRow changes the amounts in place and the case is const.
        aid::Amounts stored = c.before;
        aid::recalculateRow(stored, c.table);
        expectTellsTheStoredAmounts(stored, c.table);
        // electricOnly picks the setting the sheet must quote: IndE2 when electricity is the sole
        // supplement, IndE when there is another one.
        const docs::CalculationSheet s = docs::explainAmounts(stored, c.table, kDay);
        // Each supplement the recomputation set is explained by the setting it took.
        if (stored.sumaE > aid::Money{})
            EXPECT_TRUE(docs::supplementLines(s).join('\n').contains(
                QString(s.supplements.electricOnly ? "IndE2, %1 lei" : "IndE, %1 lei").arg(stored.sumaE.text(0))));
    }
}

struct ReasonCase {
    const char* name;
    aid::SaveInput in;
    QString expected;  // a part of the sheet's text
    aid::BracketTable table = aid::BracketTable::defaults();
};

// A row's lower limit is exclusive and its upper one inclusive: 880 lei for 2 members is 440 each,
// exactly the limit of row 3, so row 3 applies and gives 400 lei. Above 1386 lei the kind of
// household matters: 1500 lei for a person alone still fits under 2053, while a family at 2774 / 2
// = 1387 is told that it is over the limit of row 10. Electricity pays 30 lei (IndE) beside wood,
// but 70 lei (IndE2) alone.
TEST(CalculationSheet, NamesTheRowAndItsLimitsOrTheRuleThatDecided) {
    const ReasonCase cases[] = {
        {"FirstRow", save("APROBAT", 300, 2, true, 5),
         "este cel mult 200 lei, limita primului rand: se aplica randul 1 al grilei, 500 lei pe luna"},
        {"ThirdRow", save("APROBAT", 880, 2, true, 5),
         "Venitul pe membru de familie, 440.00 lei, este peste 320 lei (limita randului 2) si cel mult 440 lei "
         "(limita randului 3): se aplica randul 3 al grilei, 400 lei pe luna"},
        {"PersonAlone", save("APROBAT", 1500, 1, true, 5),
         "Persoana singura cu venitul 1500.00 lei, peste 1386 lei (limita randului 10) si cel mult 2053 lei"},
        {"FamilyAboveRowTen", save("APROBAT", 2774, 2, true, 5),
         "Familie de 2 membri cu venitul pe membru 1387.00 lei, peste 1386 lei (limita randului 10)"},
        {"AboveLastLimit", save("APROBAT", 2100, 1, true, 5), "depaseste 2053 lei, limita cea mai mare a grilei"},
        {"Rejected", save("RESPINS", 300, 2, true, 5, 20), "Cererea are statutul RESPINS: nu se acorda ajutor"},
        {"BoxNotTicked", save("APROBAT", 880, 2, false, 0),
         "nu este bifata: ajutorul lunar este 0 lei (grila ar da 400 lei)"},
        {"WoodAndElectricity", save("APROBAT", 880, 2, true, 5, 20, 30),
         "Energie electrica (SUMAE): 30.00 lei pe luna; regula: familia are si alt supliment: setarea IndE, 30 lei."},
        {"ElectricityAlone", save("APROBAT", 880, 2, true, 5, 0, 70),
         "energia electrica este singurul supliment al familiei: setarea IndE2, 70 lei"},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const aid::Amounts stored = aid::amountsOnSave(c.in, c.table);
        EXPECT_TRUE(sheetText(docs::explainAmounts(stored, c.table, kDay)).contains(c.expected))
            << qPrintable(sheetText(docs::explainAmounts(stored, c.table, kDay)));
    }
}

TEST(CalculationSheet, PointsOutStoredAmountsTheSettingsNoLongerGive) {
    const aid::Amounts stored = aid::amountsOnSave(save("APROBAT", 880, 2, true, 5, 20), aid::BracketTable{});
    aid::BracketTable changed;
    // Rows are counted from 1. Row 3 goes from 400 to 420 lei, so the total for 5 months goes from
    // 2000 to 2100 lei.
    changed.setAmountText(3, "420");
    changed.indL = 25;
    const QStringList notes = docs::noteLines(docs::explainAmounts(stored, changed, kDay));
    // One heading, then one line for each stored amount that differs; amounts that still agree get
    // none. This is an ASSERT because the lines are indexed below.
    ASSERT_EQ(notes.size(), 4);
    EXPECT_TRUE(notes[0].startsWith("Atentie: sumele memorate difera"));
    EXPECT_EQ(notes[1], "CUANTUM memorat in cerere: 400.00 lei; calculat cu setarile de acum: 420.00 lei.");
    EXPECT_EQ(notes[2], "TOTAL memorat in cerere: 2000.00 lei; calculat cu setarile de acum: 2100.00 lei.");
    EXPECT_EQ(notes[3], "SUMAL memorat in cerere: 20.00 lei; calculat cu setarile de acum: 25.00 lei.");
    // The paragraph names the stored 400 and 2000 lei too, so a reader sees what the application
    // holds beside what the settings now give.
    EXPECT_TRUE(docs::calculationParagraph(docs::explainAmounts(stored, changed, kDay))
                    .contains("In cerere este memorat ajutorul de 400.00 lei pe luna, total 2000.00 lei, calculat cu "
                              "alte setari."));
}

class CalculationSheetFile : public test::DocsFixture {
protected:
    void SetUp() override {
        // GoogleTest calls this override alone, so the base set-up has to be called from here,
        // before its members are used.
        DocsFixture::SetUp();
        // writeCalculationSheet is given the workplace and no model path, so the model has to lie
        // in the data folder before a test calls it.
        QFile::copy(test::shippedModel("FisaCalcul.rtf"), w.dataFile("FisaCalcul.rtf"));
        // 2 members, 880 lei: row 3, 400 lei x 5; wood and electricity.
        addApplication(7, 12, {{"NR_MEMBRI", 2}, {"TVENIT", 880}, {"VENITM", 440}, {"CUANTUM", 400}, {"TOTAL", 2000},
                               {"SUMAL", 20}, {"SUMAG", 0}, {"SUMAE", 30}, {"SUBSEMN", "IONESCU MARIA"}});
        // The members' incomes add up to the application's TVENIT: 500 + 380 = 880 lei.
        addMember(1, 7, "IONESCU MARIA", "2800101120011", 500, "beneficiar");
        addMember(2, 7, "IONESCU PETRU", "1780101120018", 380, "partener");
    }
};

TEST_F(CalculationSheetFile, TheShippedModelIsFilledAndPrints) {
    // The lookup goes by NRCRT (7), not by the application number (12) that the tool takes.
    const docs::CalculationSheet s = docs::readCalculationSheet(db, w, 7, aid::BracketTable{}, kDay);
    ASSERT_EQ(s.nrcrt, 7);
    ASSERT_EQ(s.members.size(), 2u);
    const QString out = w.tempFolder + "/Fisa.rtf";
    // The result is an error text, empty when the sheet was written.
    ASSERT_EQ(docs::writeCalculationSheet(w, settings, s, out), QString());
    const QByteArray rtf = test::readFile(out);
    // Placeholders stand in square brackets, such as [CALCUL], so a bracket still in the output
    // means that one got no value.
    EXPECT_FALSE(rtf.contains("[")) << "a placeholder was left unfilled";
    EXPECT_TRUE(rtf.contains("2. IONESCU PETRU, CNP 1780101120018, partener: venit net lunar 380.00 lei"));
    EXPECT_TRUE(rtf.contains("\\line 2. IONESCU PETRU"));  // one member a line

    // Printed, as the office prints it: the text LibreOffice reads from the document.
    QTemporaryDir printed;
    const test::Conversion c = test::convertWithOffice({out}, "txt:Text", printed.path());
    // The checks on the RTF itself have run by now, so a computer without LibreOffice misses just
    // those on the printed text.
    if (c.skipped) GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_TRUE(c.ok) << qPrintable(c.error);
    const QString text = QString::fromUtf8(test::readFile(printed.path() + "/Fisa.txt"));
    EXPECT_TRUE(text.contains("DE CALCUL")) << qPrintable(text);
    EXPECT_TRUE(text.contains("Total ajutor pentru încălzire: 5 x 400.00 lei = 2000.00 lei.")) << qPrintable(text);
    // The sum of SUMAL 20, SUMAG 0 and SUMAE 30.
    EXPECT_TRUE(text.contains("Suplimente pe lună: 50.00 lei.")) << qPrintable(text);
    EXPECT_TRUE(text.contains("se aplica randul 3 al grilei, 400 lei pe luna")) << qPrintable(text);
    // The sheet also prints a row that was not applied: row 11 is for a person alone, and this is
    // a family of two.
    EXPECT_TRUE(text.contains("Randul 11 (persoana singura): peste 1386 pana la 2053 lei - 50 lei pe luna"));
}

TEST_F(CalculationSheetFile, TheShortFormReachesTheDispositions) {
    const ResultSet rows = db.query("SELECT * FROM " + Database::table(w.table("Cereri")) + " WHERE NRCRT=7");
    const docs::Pairs pairs =
        docs::dispositionPairs(docs::Row{rows, 0}, docs::Institution::load(settings), QDate(), aid::BracketTable{});
    // The pairs are a sequence of placeholder and text, so the name is searched for; the ASSERT
    // below stops the test before a missing pair is dereferenced.
    const auto it = std::find_if(pairs.begin(), pairs.end(), [](const auto& p) { return p.first == "[CALCUL]"; });
    ASSERT_NE(it, pairs.end());
    EXPECT_TRUE(it->second.startsWith("Venitul net lunar al familiei de 2 membri este de 880.00 lei, adica 440.00 lei "
                                      "pe membru."))
        << qPrintable(it->second);
    EXPECT_TRUE(it->second.contains("Pentru 5 luni: 5 x 400.00 = 2000.00 lei. Suplimente pe luna: 50.00 lei."));
}

TEST_F(CalculationSheetFile, TheToolWritesTheSheetOfAnApplicationNumber) {
    // The tool takes its month from this setting when --month is not given; the message for number
    // 13 below names that month.
    settings.write("VARIABILE", "LUNA_LUCRU", "11.2021");
    // (not in Temp: the tool's Temp folder goes when its run ends)
    const QString out = w.programFolder + "/explain.rtf";
    const auto r = test::runTool({"explain", w.dataFolder, "--nr", "12", "--out", out});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(test::readFile(out).contains("IONESCU MARIA"));
    EXPECT_TRUE(r.out.contains("5 x 400.00 = 2000.00 lei")) << qPrintable(r.out);

    const auto missing = test::runTool({"explain", w.dataFolder, "--nr", "13", "--out", out});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains("Nu exista cererea nr. 13 in luna 11.2021"));
    // An explicit --month wins over the setting: number 12 is found in 11.2021 but not in 12.2021.
    const auto otherMonth = test::runTool({"explain", w.dataFolder, "--nr", "12", "--month", "12.2021", "--out", out});
    EXPECT_EQ(otherMonth.code, 1);
    // Without --nr the command itself is incomplete, which has an exit code of its own: 2, against
    // 1 for an application that is not found.
    EXPECT_EQ(test::runTool({"explain", w.dataFolder, "--out", out}).code, 2);
}

}  // namespace
