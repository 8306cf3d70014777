// The check of a month before reporting: a month with one case of each problem lists
// exactly those, a clean month lists nothing, and the tool's exit code follows the errors.
#include "applications/fields/Cnp.h"
#include "core/Helpers.h"
#include "core/Settings.h"
#include "reports/verify/Verify.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

using namespace focuvia;

namespace {

// Completes twelve digits with the computed control digit, so tests can write readable birth dates
// and still get a valid code.
QString cnp(const QString& first12) { return first12 + QString::number(fields::cnpControlDigit(first12)); }
// Adds one to the right digit and wraps 9 to 0, which keeps a single digit that can never be the
// correct one. The result has the right length and fails by its control digit only.
QString wrongCnp(const QString& first12) {
    return first12 + QString::number((fields::cnpControlDigit(first12) + 1) % 10);
}

// Each test starts with the tables created for a fresh workplace and adds its own applications and
// members for March 2024. The data goes straight into the tables, so the check meets states that
// are wrong on purpose. lines() then runs the check and gives its findings as printed text.
class VerifyMonth : public ::testing::Test {
protected:
    void SetUp() override {
        CreateMissingTables(db, w());
        key = MonthKey("03.2024");
    }
    const Workplace& w() const { return dirs.workplace(); }

    // A sound approved application with electricity: 2 members, income 1000, aid 400 x 5.
    void add(int id, const QString& name, const QString& applicantCnp,
             const std::function<void(QVariantMap&)>& change = {}) {
        // The defaults agree with each other, so a test gets only the problems it puts in: 1000
        // over 2 members is 500 each, and 350 x 5 months is 1750. Customer code and POD are built
        // from the id, which keeps them distinct between applications. The applicant is also the
        // holder of the electricity contract, with the same CNP.
        QVariantMap v{{"NRCRT", id}, {"LUNACRT", key}, {"SUBSEMN", name}, {"CNP", applicantCnp},
                      {"LOCALIT", "RACOVA"}, {"ADRESA", "STR. MORII NR. 1"}, {"NR_MEMBRI", 2}, {"TVENIT", 1000},
                      {"VENITM", 500}, {"CUAJUT", "X"}, {"CUANTUM", 350}, {"NR_LUNI", 5}, {"TOTAL", 1750},
                      {"SUMAE", 30}, {"SUMAL", 20}, {"TITE", name}, {"CNPE", applicantCnp}, {"FURNE", "ENEL ENERGIE"},
                      {"CODCLE", QString("C%1").arg(id)}, {"PODE", QString("P%1").arg(id)}, {"NR_CERE", id},
                      {"NR_DISP", QString::number(100 + id)}, {"DATADISP", "2024-03-20"}, {"STATUT", "APROBAT"}};
        // Runs after the defaults are set, so it can replace or blank any column. A changed CNP
        // doesn't carry over to CNPE, which was already filled.
        if (change) change(v);
        QStringList cols, marks;
        QVariantList values;
        // Names, marks and values are collected in one pass over the map, so each value stays
        // bound to its own column whatever the change added.
        for (auto it = v.begin(); it != v.end(); ++it) {
            cols << it.key();
            marks << "?";
            values << it.value();
        }
        db.exec("INSERT INTO " + Database::table(w().table("Cereri")) + " (" + cols.join(",") + ") VALUES (" +
                    marks.join(",") + ")",
                values);
    }
    // The second argument is the NRCRT of the application the person belongs to; the first numbers
    // the member and has to differ between calls.
    void member(int id, int application, const QString& name, const QString& code) {
        db.exec("INSERT INTO " + Database::table(w().table("Oameni")) +
                    " (NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE) VALUES (?,?,?,?,500,'adult')",
                {id, application, name, code});
    }
    // Keeps the order in which the check returns its problems, since the tests compare whole
    // lists. Passing false treats the month as one other than the working month.
    QStringList lines(bool working = true) {
        verify::Input in;
        in.monthKey = key;
        in.workingMonth = working;
        QStringList out;
        for (const auto& p : verify::verifyMonth(db, w(), in)) out << verify::problemLine(p);
        return out;
    }

    // Declared before the database so that it is destroyed after it: the database object goes
    // first, while the folders object still exists.
    test::TestFolders dirs;
    Database db;
    int key = 0;
};

TEST_F(VerifyMonth, ACleanMonthListsNothing) {
    // A child counted right, an E-On household whose locality has its postal code, and a
    // modified application without wood: the outputs' totals agree.
    add(1, "POP ION", cnp("180010112345"), [](QVariantMap& v) { v["COPII14"] = 1; });
    member(1, 1, "POP ION", cnp("180010112345"));
    member(2, 1, "POP ANA", cnp("285020212345"));
    // The leading 5 and 150101 mean a birth on 1 January 2015, so this member is 9 in March 2024
    // and is the one child that COPII14 states. The other two are adults.
    member(3, 1, "POP MIHAI", cnp("515010112345"));
    add(2, "RUS DAN", cnp("179030312345"), [](QVariantMap& v) { v["FURNE"] = "E.ON ENERGIE"; });
    // The statement pays modified applications and the treasury doesn't. With a wood amount of 0
    // that difference adds nothing, and the totals still match.
    add(3, "MODIFICAT", cnp("179030412345"), [](QVariantMap& v) {
        v["STATUT"] = "MODIFICAT"; v["SUMAL"] = 0; v["SUMAE"] = 70;
    });
    // Without this code the E-On household above would bring a warning for its locality.
    Settings(w()).write("CODURIP", "RACOVA", "600001");
    EXPECT_EQ(lines(), QStringList{});
}

// Puts each kind of problem into one month, mostly one to an application, and compares the entire
// list. An extra, missing or repeated line therefore fails the test, as does a change of order.
TEST_F(VerifyMonth, EachProblemIsListedOnceAtItsApplication) {
    const QString shared = cnp("185050512345");
    const QString wrong = wrongCnp("180010112345");
    // Gives two lines from one value, because add() uses the same code for the applicant and for
    // the electricity holder.
    add(1, "CNP GRESIT", wrong);
    add(2, "FARA DISPOZITIE", cnp("180010212345"), [](QVariantMap& v) { v["NR_DISP"] = ""; v["DATADISP"] = QVariant(); });
    add(3, "FARA POD", cnp("180010312345"), [](QVariantMap& v) { v["PODE"] = ""; });
    add(4, "COD DUBLU A", cnp("180010412345"), [](QVariantMap& v) { v["CODCLE"] = "DUBLU"; });
    add(5, "COD DUBLU B", cnp("180010512345"), [](QVariantMap& v) { v["CODCLE"] = "DUBLU"; });
    // 300 x 5 is 1500, so the stored amounts agree with each other and differ only from the 350
    // and 1750 calculated from the settings. That makes them warnings, one for each column.
    add(6, "SUMA VECHE", cnp("180010612345"), [](QVariantMap& v) { v["CUANTUM"] = 300; v["TOTAL"] = 1500; });
    add(7, "FARA ADRESA", cnp("180010712345"), [](QVariantMap& v) { v["ADRESA"] = ""; });
    add(8, "MEMBRU DUBLU", cnp("180010812345"));
    // The same person is a member here and the applicant of number 9. The code itself is valid, so
    // the only problem is the repetition, reported at both applications.
    member(1, 8, "ALTUL", shared);
    add(9, "SOLICITANT DUBLU", shared);
    member(2, 9, "MEMBRU GRESIT", "123");
    // Rejected applications need no disposition number in this check.
    add(10, "RESPINS", cnp("180011012345"), [](QVariantMap& v) {
        // The amounts are cleared too, so that a rejected application adds nothing to the totals
        // compared at the end.
        v["STATUT"] = "RESPINS"; v["NR_DISP"] = ""; v["DATADISP"] = QVariant(); v["CUANTUM"] = 0; v["TOTAL"] = 0;
        v["SUMAE"] = 0; v["SUMAL"] = 0; v["CUAJUT"] = "";
    });
    // Paid by the statement and AJPIS, not by the treasury (approved rows only).
    add(11, "MODIFICAT", cnp("180011112345"), [](QVariantMap& v) { v["STATUT"] = "MODIFICAT"; });
    // Two children up to 14 written, one by the members' codes on 01.03.2024.
    add(12, "COPII GRESIT", cnp("180011212345"), [](QVariantMap& v) { v["COPII14"] = 2; });
    // Born on 1 January 2015, so under 14 on the first of the month: the members give one child
    // against the two written.
    member(3, 12, "COPIL", cnp("515010112345"));
    // An E-On household: every locality of the month needs its postal code.
    add(13, "EON", cnp("180011312345"), [](QVariantMap& v) { v["FURNE"] = "E-ON ENERGIE ROMANIA"; v["LOCALIT"] = "SAUCESTI"; });
    // Only RACOVA gets a code, which leaves SAUCESTI as the single locality to be reported.
    Settings(w()).write("CODURIP", "RACOVA", "600001");
    // Problems of an application come first, in order of its number, and those of the whole month
    // follow. The last line adds up SUMAL: thirteen applications less the rejected one make 12 x
    // 20 = 240, while the treasury also leaves out the modified number 11 and reaches 220.
    const QStringList expected{
        "eroare: cererea 1 (CNP GRESIT), CNP: CNP-ul solicitantului (" + wrong + ") nu este valid: corectati-l in cerere.",
        "eroare: cererea 1 (CNP GRESIT), CNPE: CNP-ul titularului pentru energie electrica (" + wrong + ") nu este valid.",
        "eroare: cererea 2 (FARA DISPOZITIE), NR_DISP: Cererea aprobat nu are numar de dispozitie: numerotati dispozitiile.",
        "eroare: cererea 2 (FARA DISPOZITIE), DATADISP: Cererea aprobat nu are data dispozitiei: numerotati dispozitiile.",
        "eroare: cererea 3 (FARA POD), PODE: Suplimentul pentru energie electrica nu are codul locului de consum (POD): "
        "completati-l sau scoateti suplimentul.",
        "eroare: cererea 4 (COD DUBLU A), CODCLE: Codul DUBLU al furnizorului ENEL ENERGIE este folosit de mai multe "
        "familii (nr. 4, 5): verificati codul.",
        "eroare: cererea 5 (COD DUBLU B), CODCLE: Codul DUBLU al furnizorului ENEL ENERGIE este folosit de mai multe "
        "familii (nr. 4, 5): verificati codul.",
        "atentie: cererea 6 (SUMA VECHE), CUANTUM: Suma memorata 300.00 difera de cea calculata cu setarile de acum "
        "(350.00): recalculati cererea daca setarile sunt cele ale lunii.",
        "atentie: cererea 6 (SUMA VECHE), TOTAL: Suma memorata 1500.00 difera de cea calculata cu setarile de acum "
        "(1750.00): recalculati cererea daca setarile sunt cele ale lunii.",
        "atentie: cererea 7 (FARA ADRESA), ADRESA: Adresa lipseste: completati-o in cerere.",
        "eroare: cererea 8 (MEMBRU DUBLU), CNP: CNP-ul " + shared +
            " apare in mai multe cereri ale lunii (nr. 8, 9): o persoana poate fi intr-o singura cerere.",
        "eroare: cererea 9 (SOLICITANT DUBLU), CNP membru: CNP-ul membrului MEMBRU GRESIT (123) nu este valid.",
        "eroare: cererea 9 (SOLICITANT DUBLU), CNP: CNP-ul " + shared +
            " apare in mai multe cereri ale lunii (nr. 8, 9): o persoana poate fi intr-o singura cerere.",
        "atentie: cererea 12 (COPII GRESIT), COPII14: Cererea are 2 copii pana la 14 ani, dupa CNP-urile membrilor sunt "
        "1 la 01.03.2024: corectati numarul sau bifati Actualizare in cerere.",
        "atentie: luna, CODURIP: Localitatea SAUCESTI nu are cod postal pentru raportul E-ON: scrieti-l in Raport "
        "Furnizori, Format E-On Gaz Tg.Mures.",
        "eroare: luna, SUMAL: Totalul suplimentului pentru combustibili solizi / petrolieri difera: situatia de plata "
        "240.00 lei, fisierul trezoreriei 220.00 lei, raportul AJPIS 240.00 lei (cererile nr. 11): verificati statutul "
        "acestor cereri (situatia de plata ia cererile APROBAT si MODIFICAT, trezoreria numai pe cele APROBAT, raportul "
        "AJPIS pe toate cele care nu sunt RESPINS sau INCETAT).",
    };
    EXPECT_EQ(lines(), expected);
    // Outside the working month the amounts are not compared with today's settings.
    QStringList other = expected;
    // Entries 7 and 8 are the two amount warnings of application 6. The higher index is removed
    // first, because removing 7 would shift the other one down.
    other.removeAt(8);
    other.removeAt(7);
    EXPECT_EQ(lines(false), other);
}

// Runs the same check through the command line. Problems go to standard output one per line and
// the count goes to standard error, so a clean month prints no lines at all.
TEST_F(VerifyMonth, TheToolPrintsTheLinesAndFailsOnErrors) {
    add(1, "POP ION", cnp("180010112345"));
    // The first run names no month, so the tool has to take the working month from this file.
    test::writeFile(w().dataFile("Focuvia.set"), "[VARIABILE]\r\nLUNA_LUCRU=03.2024\r\n");
    // The database is reset before each run because the tool works on the same folder from a
    // process of its own.
    db.reset();
    const auto clean = test::runTool({"verify", w().dataFolder});
    EXPECT_EQ(clean.code, 0) << qPrintable(clean.err);
    EXPECT_TRUE(clean.lines.isEmpty());
    // The code 1 is invalid both as CNP and as CNPE, which makes two errors; the empty address is
    // the one warning.
    add(2, "FARA ADRESA", "1", [](QVariantMap& v) { v["ADRESA"] = ""; });
    db.reset();
    const auto bad = test::runTool({"verify", w().dataFolder, "--month", "03.2024"});
    EXPECT_EQ(bad.code, 1);
    ASSERT_FALSE(bad.lines.isEmpty());
    EXPECT_TRUE(bad.lines.first().startsWith("eroare: cererea 2 (FARA ADRESA), CNP:"));
    EXPECT_TRUE(bad.err.contains("Luna 03.2024: 2 erori, 1 atentionari")) << qPrintable(bad.err);
}

// The check before a report: errors of the working month ask "Continuati?" with Nu as
// the default, the answer decides and is logged; a month without errors asks nothing.
class CheckBeforeReport : public VerifyMonth {
protected:
    // The base step comes first because it creates the tables. The working month must then match
    // the month of the applications, since the check before a report looks at that month.
    void SetUp() override {
        VerifyMonth::SetUp();
        test::writeFile(w().dataFile("Focuvia.set"), "[VARIABILE]\r\nLUNA_LUCRU=03.2024\r\n");
    }
    // Returns the log texts in the order they were written, so a test sees both what was logged
    // and that nothing else was.
    QStringList logged() {
        QStringList out;
        const ResultSet r = db.query("SELECT ACTIUNE FROM " + Database::table(w().table("Log")) + " ORDER BY IDLOG");
        for (int i = 0; i < r.rowCount(); ++i) out << r.text(i, "ACTIUNE");
        return out;
    }
    // The settings are built at each call, after SetUp has written the file. The report name
    // passed here turns up as the title of the question and inside the log line.
    bool gate(test::FakeOperator& op) {
        const Settings settings(w());
        return verify::confirmBeforeReport(db, w(), settings, op, "Raport AJPIS");
    }
};

// A warning alone neither asks nor logs. The valid code of the second application matters: with an
// invalid one there would be errors and a question.
TEST_F(CheckBeforeReport, AMonthWithoutErrorsGoesOnWithoutAQuestion) {
    add(1, "POP ION", cnp("180010112345"));
    add(2, "FARA ADRESA", cnp("179030312345"), [](QVariantMap& v) { v["ADRESA"] = ""; });  // only "atentie"
    test::FakeOperator op;
    EXPECT_TRUE(gate(op));
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(logged(), QStringList{});
}

TEST_F(CheckBeforeReport, NuStopsTheReportAndIsLogged) {
    add(1, "POP ION", cnp("180010112345"));
    add(2, "FARA ADRESA", "1", [](QVariantMap& v) { v["ADRESA"] = ""; });
    test::FakeOperator op;
    op.answers = {ResultNu};
    EXPECT_FALSE(gate(op));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Raport AJPIS");
    // Two errors from the single bad code, as CNP and as CNPE. The missing address is only a
    // warning and isn't in the count.
    EXPECT_EQ(op.messages[0].text, "\rVerificarea datelor lunii 03.2024 a gasit 2 erori.\r"
                                   "Le vedeti in Liste / Formulare, Verificare date luna.\rContinuati?");
    // Nu is the default button, so confirming the message without choosing doesn't let the report
    // go on.
    EXPECT_EQ(op.messages[0].buttons, BtnDa | BtnNu | BtnNuDefault);
    EXPECT_EQ(op.messages[0].kind, KindQuestion);
    EXPECT_EQ(logged(), QStringList{"Verificare inainte de raportare (Raport AJPIS): 2 erori, oprit"});
}

TEST_F(CheckBeforeReport, DaGoesOnAndIsLogged) {
    // Only CNP is changed here, after CNPE was filled with the valid code, so there is exactly one
    // error and the message must use the singular.
    add(1, "POP ION", cnp("180010112345"), [](QVariantMap& v) { v["CNP"] = wrongCnp("180010112345"); });
    test::FakeOperator op;
    op.answers = {ResultDa};
    EXPECT_TRUE(gate(op));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_TRUE(op.messages[0].text.contains("a gasit 1 eroare."));
    // The one prepared answer was enough; the check asked no further question.
    EXPECT_EQ(op.unansweredQuestions, 0);
    EXPECT_EQ(logged(), QStringList{"Verificare inainte de raportare (Raport AJPIS): 1 eroare, continuat"});
}

// Leaving the question without choosing Da or Nu counts as a refusal, and the log line reads oprit
// just as it does for Nu.
TEST_F(CheckBeforeReport, EscapeStopsLikeNu) {
    add(1, "POP ION", cnp("180010112345"), [](QVariantMap& v) { v["CNP"] = wrongCnp("180010112345"); });
    test::FakeOperator op;
    op.answers = {ResultRenunt};
    EXPECT_FALSE(gate(op));
    EXPECT_EQ(logged(), QStringList{"Verificare inainte de raportare (Raport AJPIS): 1 eroare, oprit"});
}

}  // namespace
