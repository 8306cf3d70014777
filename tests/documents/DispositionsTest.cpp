// Separate dispositions, referats, forms and inquiries against golden documents, and
// the single disposition read back with openpyxl.
#include "documents/Dispositions.h"
#include "documents/DocsFixture.h"
#include "documents/DocumentValues.h"
#include "documents/Forms.h"
#include "documents/rtf/RTFReplace.h"
#include "rtf/Golden.h"
#include "support/Programs.h"

#include <QFileInfo>
#include <QProcess>

using namespace focuvia;
using namespace focuvia::docs;
using namespace focuvia::test;

namespace {

// The tests store a few applications, run a listing, form or inquiry call on them and check what
// comes out: the returned path, the document written, and the messages and opened files that the
// fake operator records. RTF output is compared with golden files or searched for fixed byte
// sequences, while the workbook of the single disposition is turned into text lines by a Python
// process. Steps inside a test build on one another, because rows and files stay until the test
// changes them. An empty path means that a listing produced nothing, with the reason in the last
// message.
SingleInput single(const QString& nr, const QDate& start = QDate(2021, 12, 1)) {
    SingleInput in;
    in.nrDisp = nr;
    in.data0 = start;
    return in;
}

// Adds what the separate listing needs beyond the fixture: the bracket table and a wrapper that
// fixes the month and the first date, so a test names just the kind, the range and, where it
// matters, the output file.
class Documents : public DocsFixture {
protected:
    aid::BracketTable brackets;  // the default table: 200, 450, 400 ... for rows a, b, c ...

    // An empty output leaves the naming to the listing, which then writes Dispozitie0.rtf into the
    // temp folder. The result is the written file, or an empty string when nothing was listed.
    // Both ends belong to the range: 5 to 7 takes 5, 6 and 7.
    QString separate(DispositionKind kind, qint64 d0, qint64 d1, const QString& output = {}) {
        ListingOptions o;
        o.output = output;
        return listSeparateDispositions(db, w, settings, op, brackets, kMonth, kind, {d0, d1, QDate(2021, 12, 1)}, o);
    }
};

// Number, status and month must all match. Of the six applications stored first, the approved
// listing of 5 to 7 takes rows 1, 2 and 3: row 4 has number 8, row 5 is rejected and row 6 lies in
// the next month.
TEST_F(Documents, SeparateDispositionsOfARangeOnePageEach) {
    addApplication(1, 1, {{"NR_DISP", "5"}, {"DATADISP", "2021-11-20"}, {"CUANTUM", 400},
                          {"SUBSEMN", QString::fromUtf8("Mărgărit Ştefan")}, {"CNP", "5010203120031"}});
    // Braces and the backslash are control characters in RTF, so this address makes the golden
    // file also pin how such values are written.
    addApplication(2, 2, {{"NR_DISP", "6"}, {"DATADISP", "2021-11-20"}, {"CNP", "2900101120017"},
                          {"SUMAL", 20}, {"SUMAG", 0}, {"SUMAE", 0}, {"ADRESA", "Bl. {A} \\ sc. 2"}});
    addApplication(3, 3, {{"NR_DISP", "7"}, {"DATADISP", "2021-11-20"}, {"CNP", "9900101120011"}});
    addApplication(4, 4, {{"NR_DISP", "8"}, {"DATADISP", "2021-11-20"}});                         // outside
    addApplication(5, 5, {{"NR_DISP", "6"}, {"STATUT", "RESPINS"}, {"MOTIVR", "Venituri peste limita"}});
    addApplication(6, 6, {{"NR_DISP", "6"}, {"LUNACRT", kOtherMonth}});                           // other month
    const QString out = separate(DispositionKind::Stabilire, 5, 7);
    ASSERT_FALSE(out.isEmpty()) << op.lastText().toStdString();
    EXPECT_EQ(QFileInfo(out).fileName(), "Dispozitie0.rtf");
    EXPECT_EQ(QFileInfo(out).absolutePath(), QFileInfo(w.tempFolder).absoluteFilePath());
    EXPECT_EQ(op.opened, QStringList{out});
    const QByteArray doc = readFile(out);
    // The break stands between dispositions and not after the last one, so three of them give two.
    EXPECT_EQ(doc.count("\r\n\\par \\page\r\n"), 2);
    EXPECT_TRUE(matchesGolden("documents/golden/stabilire_5_7.rtf", doc));

    op.opened.clear();
    // The kind selects the status too: over 1 to 10 this takes row 5 alone, although the approved
    // row 2 has the same number 6.
    const QString rejected = separate(DispositionKind::Respingere, 1, 10, folders.path("resp.rtf"));
    EXPECT_TRUE(matchesGolden("documents/golden/respingere.rtf", readFile(rejected)));
    addApplication(7, 7, {{"NR_DISP", "9"}, {"DATADISP", "2021-11-21"}, {"STATUT", "INCETAT"},
                          {"MOTIVR", "Schimbarea domiciliului"}, {"CNP", "2900101120017"}});
    const QString stopped = separate(DispositionKind::Incetare, 9, 9, folders.path("inc.rtf"));
    EXPECT_TRUE(matchesGolden("documents/golden/incetare.rtf", readFile(stopped)));
}

// The listing reads only the columns its values need and writes an application's
// calculation sheet only where it can be printed: the document is the one the filling of
// every pair of the whole row, record by record, writes, for models with and without
// [CALCUL] and for values that bring the placeholder in themselves.
TEST_F(Documents, SeparateListingIsTheRecordByRecordFillingOfTheWholeRows) {
    // Rows 2 and 3 bring the calculation placeholder in through a name and an address, in two
    // spellings, so the model's text alone does not tell whether a sheet is printed. Row 4 has a
    // bracket that never closes.
    addApplication(1, 1, {{"NR_DISP", "1"}, {"SUMAL", 20}});
    addApplication(2, 2, {{"NR_DISP", "2"}, {"SUBSEMN", "Pop [CALCUL] Ana"}});
    addApplication(3, 3, {{"NR_DISP", "3"}, {"ADRESA", "Str. [calcul] 4"}, {"DATADISP", "2021-11-20"}});
    addApplication(4, 4, {{"NR_DISP", "4"}, {"SUBSEMN", "Rus [Nume"}});
    // the body of a model and the calculation sheets its four documents show (the first
    // model is the shipped one)
    const std::pair<const char*, int> models[] = {
        {nullptr, -1},
        {"\\pard [NUME], [Domiciliu], [DATA]\\par\r\n[CALCUL]\\par\r\n}\r\n", 6},
        {"\\pard [NUME] [Calcul] [SUMAL]\\par\r\n}\r\n", 5},
        {"\\pard [NUME] / [Domiciliu] [CNP]\\par\r\n}\r\n", 2},
    };
    const QByteArray shipped = readFile(shippedModel("Stabilire.rtf"));
    // Each pass overwrites the same model file, so the listing and the reference filling below
    // both read the body under test. The short bodies end with the brace that closes the group
    // opened by the added header.
    for (const auto& [body, sheets] : models) {
        SCOPED_TRACE(body ? body : "shipped");
        writeFile(w.dataFile("Stabilire.rtf"), body ? QByteArray("{\\rtf1\\ansi\r\n") + body : shipped);
        const QString listed = separate(DispositionKind::Stabilire, 1, 4, folders.path("listed.rtf"));
        ASSERT_FALSE(listed.isEmpty()) << op.lastText().toStdString();

        // The reference reads whole rows with the same month and status as the listing.
        // Single-digit numbers keep the order the same whether NR_DISP sorts as text or as a
        // number.
        const ResultSet rows = db.query("SELECT * FROM " + Database::table(w.table("Cereri")) +
                                        " WHERE LUNACRT=? AND STATUT='APROBAT' ORDER BY NR_DISP", {kMonth});
        ASSERT_EQ(rows.rowCount(), 4);
        TRTFReplace rtf;
        rtf.RTFSursa = w.dataFile("Stabilire.rtf");
        rtf.RTFDest = folders.path("expected.rtf");
        ASSERT_TRUE(rtf.BeginDoc());
        for (int r = 0; r < rows.rowCount(); ++r) {
            // The pairs of a row have to be in place before its body is written, and the break
            // follows every row except the last, as in the listing.
            for (const auto& [ph, value] : dispositionPairs(Row{rows, r}, Institution::load(settings),
                                                            QDate(2021, 12, 1), brackets))
                rtf.AddPair(ph, value);
            rtf.WriteBody();
            if (r + 1 < rows.rowCount()) rtf.AddPageBreak();
        }
        rtf.FinishDoc();
        const QByteArray doc = readFile(listed);
        // Latin-1 turns each byte into one character, so this is still a byte for byte comparison,
        // with readable output on failure.
        EXPECT_EQ(QString::fromLatin1(doc), QString::fromLatin1(readFile(rtf.RTFDest)));
        // Worked count for the first short body: four sheets from its own [CALCUL], one from the
        // name in row 2 and one from the address in row 3, so 6. The next body does not print the
        // address, so 5. The last has no placeholder of its own and shows the 2 brought in by
        // values. The shipped model carries -1, which skips the count.
        if (sheets >= 0) EXPECT_EQ(doc.toLower().count("venitul net lunar al familiei"), sheets);
    }
}

// An empty number and a stored 0 both count as no number, so 0 to 0 takes rows 1 and 2 and leaves
// out number 4. Two dispositions mean one page break.
TEST_F(Documents, RangeZeroListsTheApplicationsWithoutNumber) {
    addApplication(1, 1, {{"STATUT", "MODIFICAT"}, {"CUANTUM", 350}});
    addApplication(2, 2, {{"STATUT", "MODIFICAT"}, {"NR_DISP", "0"}});
    addApplication(3, 3, {{"STATUT", "MODIFICAT"}, {"NR_DISP", "4"}});
    const QString out = separate(DispositionKind::Modificare, 0, 0);
    ASSERT_FALSE(out.isEmpty());
    const QByteArray doc = readFile(out);
    EXPECT_EQ(doc.count("\r\n\\par \\page\r\n"), 1);
    EXPECT_EQ(doc.count("DISPOZI\\'deIA nr. .......... / .........."), 2);  // no number, no date
    EXPECT_TRUE(matchesGolden("documents/golden/modificare_0_0.rtf", doc));
}

TEST_F(Documents, SeparateListingMessages) {
    addApplication(1, 1, {{"NR_DISP", "1"}});
    // The only application is approved and has number 1, so neither the status nor the range of
    // this call matches it.
    EXPECT_TRUE(separate(DispositionKind::Incetare, 5, 7).isEmpty());
    EXPECT_EQ(op.messages.back().title, "Listare dispozitii");
    EXPECT_EQ(op.lastText(), "\rNu exista nici un numar de dipozitie in intervalul 5 - 7 !");

    // Number 1 does exist among the approved applications, so with the model removed the next call
    // can stop only at the missing file. Its title differs from the previous one by a capital
    // letter, and the comparison is exact.
    QFile::remove(w.dataFile("Stabilire.rtf"));
    EXPECT_TRUE(separate(DispositionKind::Stabilire, 1, 1).isEmpty());
    EXPECT_EQ(op.messages.back().title, "Listare Dispozitii");
    EXPECT_EQ(op.lastText(), "\rNu exista modelul " + w.dataFile("Stabilire.rtf") + "!");
    EXPECT_TRUE(op.opened.isEmpty());
}

TEST_F(Documents, ASecondListingGoesBesideTheDocumentStillOpen) {
    addApplication(1, 1, {{"NR_DISP", "1"}});
    const QString first = separate(DispositionKind::Stabilire, 1, 1);
    // LibreOffice marks an open document with a file named .~lock. plus the document's name plus
    // #. Writing one by hand makes Dispozitie0.rtf count as open, and the next listing moves on to
    // number 1 instead of overwriting it.
    writeFile(w.tempFolder + "/.~lock.Dispozitie0.rtf#", "lock");
    const QString second = separate(DispositionKind::Stabilire, 1, 1);
    EXPECT_EQ(QFileInfo(first).fileName(), "Dispozitie0.rtf");
    EXPECT_EQ(QFileInfo(second).fileName(), "Dispozitie1.rtf");
    EXPECT_TRUE(QFileInfo::exists(first));
}

TEST_F(Documents, ReferatsOfApprovedApplications) {
    // Referats are chosen by application number, the second argument here. The interval 3 to 4
    // covers both rows, but row 2 is rejected, so one page without a break remains.
    addApplication(1, 3, {{"SUMAL", 20.75}, {"CNP", "2750101120012"}});
    addApplication(2, 4, {{"STATUT", "RESPINS"}});
    const QString out = listReferats(db, w, settings, op, kMonth, {3, 4}, true, folders.path("ref.rtf"));
    ASSERT_FALSE(out.isEmpty());
    const QByteArray doc = readFile(out);
    EXPECT_EQ(doc.count("\\page"), 0);
    EXPECT_TRUE(matchesGolden("documents/golden/referat_3_3.rtf", doc));

    // An interval of 0 to 0 passes checkReferats and is refused by the listing, which finds no
    // application in it. A reversed interval such as 5 to 4 is already caught by the check.
    EXPECT_TRUE(listReferats(db, w, settings, op, kMonth, {0, 0}).isEmpty());
    EXPECT_EQ(op.messages.back().title, "Listare Referate");
    EXPECT_EQ(op.lastText(), "Nu exista nici o cerere in intervalul 0 - 0 !");
    EXPECT_TRUE(checkReferats({0, 0}) == std::nullopt);
    ASSERT_TRUE(checkReferats({5, 4}).has_value());
    EXPECT_EQ(checkReferats({5, 4})->text, "Interval incorect!");
}

TEST_F(Documents, FormIsFilledOnceThenReopenedWithTheOperatorsEdits) {
    addApplication(42, 7, {{"SUBSEMN", "Ionescu Maria Elena"}, {"FURNT", ""}});
    addMember(1, 42, "Ionescu Dan", "1750101120011", 1200, "partener");
    // The file is named after the record key 42 and not after the application number 7.
    const QString path = produceForm(db, w, settings, op, FormKind::Full, 42, QDate(2021, 11, 30));
    EXPECT_EQ(path, w.dataFile("C42.rtf"));
    EXPECT_TRUE(matchesGolden("documents/golden/cerere_completa.rtf", readFile(path)));
    // Stands for the operator's edits. If the second call filled the form again, this text would
    // be lost and the comparison below would fail. The document is opened both times, hence the
    // same path twice in the list.
    writeFile(path, "{\\rtf1 editat de operator}");
    EXPECT_EQ(produceForm(db, w, settings, op, FormKind::Full, 42, QDate(2021, 11, 30)), path);
    EXPECT_EQ(readFile(path), "{\\rtf1 editat de operator}");
    EXPECT_EQ(op.opened, (QStringList{path, path}));

    // The short form has its own file name, so the C42.rtf already present does not keep it from
    // being filled.
    const QString brief = produceForm(db, w, settings, op, FormKind::Short, 42, QDate(2021, 11, 30));
    EXPECT_EQ(brief, w.dataFile("CS42.rtf"));
    EXPECT_TRUE(matchesGolden("documents/golden/cerere_prescurtata.rtf", readFile(brief)));
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(Documents, InquiryWithSixChildrenAndNoPartner) {
    // The numbers agree with the members added below: 4 and 2 children make six, and with the
    // applicant and one more adult the family has 8.
    addApplication(9, 1, {{"SUBSEMN", "Vasile"}, {"COPII14", 4}, {"COPII18", 2}, {"NR_MEMBRI", 8}});
    const char* kids[] = {"Vasile Ana", "Vasile Bogdan", "Vasile Carmen", "Vasile Dorin", "Vasile Emil", "Vasile Fana"};
    // The children are stored in reverse order of name: record 10 is Vasile Fana and record 15 is
    // Vasile Ana. Record order and name order therefore give different documents, and the golden
    // file settles which one is used.
    for (int i = 0; i < 6; ++i)
        addMember(10 + i, 9, kids[5 - i], QString("50801011200%1").arg(10 + i), 0, "copil");
    addMember(30, 9, "Vasile Gheorghe", "1500101120013", 800, "adult");
    const QString path = produceForm(db, w, settings, op, FormKind::Inquiry, 9, QDate(2021, 11, 30));
    // The inquiry model has places for four children. With six the operator gets one warning, yet
    // the document is still produced.
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Cerere/Ancheta");
    EXPECT_EQ(op.messages[0].text, "ATENTIE!!\rSunt mai mult de patru copii!\rVerificati copiii!");
    EXPECT_EQ(path, w.dataFile("A9.rtf"));
    EXPECT_TRUE(matchesGolden("documents/golden/ancheta.rtf", readFile(path)));
}

TEST_F(Documents, InquiryShowAndDelete) {
    EXPECT_FALSE(showInquiry(w, op, 5));
    EXPECT_EQ(op.messages.back().title, "Arata Ancheta");
    EXPECT_EQ(op.lastText(), "\rLa aceasta Cerere, nu aveti Ancheta!\rApasati mai intai butonul Adauga!");
    EXPECT_FALSE(deleteInquiry(w, op, 5));
    EXPECT_EQ(op.lastText(), "\rLa aceasta Cerere nu aveti Ancheta!");

    writeFile(w.dataFile("A5.rtf"), "{}");
    EXPECT_TRUE(showInquiry(w, op, 5));
    EXPECT_EQ(op.opened.back(), w.dataFile("A5.rtf"));

    // Answering no must leave the file untouched, and the call reports false just as it does when
    // there is no inquiry.
    op.answers = {ResultNu};
    EXPECT_FALSE(deleteInquiry(w, op, 5));
    EXPECT_TRUE(QFileInfo::exists(w.dataFile("A5.rtf")));

    // A yes is not enough while the lock file is there: the call returns false and the inquiry
    // stays on disk.
    writeFile(w.dataFile(".~lock.A5.rtf#"), "l");
    op.answers = {ResultDa};
    EXPECT_FALSE(deleteInquiry(w, op, 5));
    EXPECT_EQ(op.lastText(), "Ancheta este deschisa! N-o pot sterge!");
    EXPECT_TRUE(QFileInfo::exists(w.dataFile("A5.rtf")));

    // With the lock gone the same answer deletes the file. The question is still the last message,
    // so a successful deletion reports nothing more.
    QFile::remove(w.dataFile(".~lock.A5.rtf#"));
    op.answers = {ResultDa};
    EXPECT_TRUE(deleteInquiry(w, op, 5));
    EXPECT_FALSE(QFileInfo::exists(w.dataFile("A5.rtf")));
    EXPECT_EQ(op.messages.back().text, "Vreti sa stergeti ancheta?");
}

// Every non-empty cell of a workbook as "Sheet!A1=value", read by openpyxl.
QString workbookCells(const QString& path) {
    // The path is passed as a separate argument and read from sys.argv, so it needs no quoting
    // inside the script. openpyxl loads a formula as its text by default, which is why such a cell
    // prints two equals signs, as in I7==SUM(I5:I6).
    QProcess py;
    py.start("/usr/bin/python3", {"-c", R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb:
    for row in ws.iter_rows():
        for c in row:
            if c.value not in (None, ''):
                print('%s!%s=%s' % (ws.title, c.coordinate, c.value))
)", path});
    // A process that cannot start, one still running after 60 seconds and a script that raises an
    // error all end here. The failure is recorded without stopping the caller, which goes on with
    // an empty text.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        ADD_FAILURE() << py.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(py.readAllStandardOutput());
}

// The single disposition: markers of the three sheets and the annex rows, read back by
// an independent reader.
TEST_F(Documents, SingleDispositionWithItsTwoAnnexes) {
    FOCUVIA_LINUX_ONLY("checks the workbooks with python3 (openpyxl)");
    // Barbu has aid and supplements, Albu has aid alone. Barbu is stored first and has the lower
    // application number, yet Albu comes first in annex 1, where the rows go by name.
    addApplication(1, 10, {{"NR_DISP", "12"}, {"DATADISP", "2021-11-22"}, {"SUBSEMN", "Barbu Ion"}, {"NR_LUNI", 4}});
    addApplication(2, 11, {{"NR_DISP", "12"}, {"DATADISP", "2021-11-22"}, {"SUBSEMN", "Albu Ana"},
                           {"SUMAL", 0}, {"SUMAG", 0}, {"SUMAE", 0}, {"SUMAT", 0}});
    // supplements without aid: annex 2 only
    addApplication(3, 12, {{"NR_DISP", "12"}, {"DATADISP", "2021-11-22"}, {"SUBSEMN", "Cazan Dan"},
                           {"CUAJUT", ""}, {"CUANTUM", 0}});
    addApplication(4, 13, {{"NR_DISP", "12"}, {"CUMODIF", "X"}, {"SUBSEMN", "Dinu Eva"},  // not listed
                           {"SUMAL", 0}, {"SUMAG", 0}, {"SUMAE", 0}, {"SUMAT", 0}});
    SingleInput in{"12", QDate(2021, 12, 1), "noiembrie 2021 - martie 2022", "15.12.2021", "Cluj"};
    ASSERT_FALSE(checkSingle(in).has_value());
    ListingOptions o;
    o.output = folders.path("unica.xlsx");
    const QString out = listSingleDisposition(db, w, settings, op, kMonth, in, o);
    ASSERT_EQ(out, o.output) << op.lastText().toStdString();
    EXPECT_EQ(op.opened, QStringList{out});

    const QString cells = workbookCells(out);
    // Annex 1 has its people in rows 5 and 6, so the total in row 7 sums I5:I6. Annex 2 starts one
    // row lower, with Barbu in 6, Cazan in 7 and the total in row 8. Barbu appears in both because
    // he has both kinds of support.
    for (const char* expected :
         {"Dispozitie!A2=JUDEŢUL CLUJ", "Dispozitie!A6=nr. 12 din 22.11.2021", "Anexa 1!A2=LA DISPOZIŢIA PRIMARULUI NR. 12 / 22.11.2021",
          "Dispozitie!A9=Primarul comunei FLORESTI, judeţul CLUJ;",  // the genitive, as in the RTF models
          "Anexa 1!B5=Albu Ana", "Anexa 1!B6=Barbu Ion", "Anexa 1!D5=loc.Floresti, Str. Mare nr. 1", "Anexa 1!H6=4",
          "Anexa 1!I7==SUM(I5:I6)", "Anexa 1!F5==G5/250*100", "Anexa 2!B6=Barbu Ion", "Anexa 2!B7=Cazan Dan",
          "Anexa 2!G7=10", "Anexa 2!H8==SUM(H6:H7)", "Anexa 1!B10=Lung Maria"}) {
        EXPECT_TRUE(cells.contains(QString::fromUtf8(expected))) << expected << "\n" << cells.toStdString();
    }
    // the counts of the text: aid for 2 (Art.1), supplements for 2 (Art.2), range of numbers
    EXPECT_TRUE(cells.contains("pentru 2 familii")) << cells.toStdString();
    EXPECT_TRUE(cells.contains("pentru 2 familii şi persoane singure, în cuantumurile din anexa 2"));
    // The interval and the total cover the applications with aid: 10 is Barbu and 11 is Albu,
    // while Cazan's 12 stays out.
    EXPECT_TRUE(cells.contains("numerele 10 - 11, în total 2 cereri"));
    EXPECT_FALSE(cells.contains("Dinu Eva"));
    // No marker may survive the filling, neither one beginning with #DBF nor one in brackets.
    EXPECT_FALSE(cells.contains("#DBF"));
    EXPECT_FALSE(cells.contains("["));
}

// Supplements only: no annex 1 rows, the date and month come from the disposition's
// applications all the same.
TEST_F(Documents, SingleDispositionWithoutAid) {
    FOCUVIA_LINUX_ONLY("checks the workbooks with python3 (openpyxl)");
    // An empty CUAJUT and a zero CUANTUM take the aid away, while the fixture's SUMAG of 10 and
    // SUMAE of 30 remain as supplements.
    addApplication(1, 30, {{"NR_DISP", "20"}, {"DATADISP", "2021-11-23"}, {"CUAJUT", ""}, {"CUANTUM", 0}});
    ListingOptions o;
    o.output = folders.path("u.xlsx");
    o.open = false;
    const QString out = listSingleDisposition(db, w, settings, op, kMonth, single("20"), o);
    ASSERT_EQ(out, o.output) << op.lastText().toStdString();
    const QString cells = workbookCells(out);
    // The first date passed in is 1 December 2021, so neither 23.11.2021 nor the month of November
    // below can come from it.
    EXPECT_TRUE(cells.contains("Dispozitie!A6=nr. 20 din 23.11.2021")) << cells.toStdString();
    EXPECT_TRUE(cells.contains("anul 2021 luna noiembrie"));
    EXPECT_TRUE(cells.contains("pentru 0 familii"));
    EXPECT_TRUE(cells.contains("Anexa 2!B6=Popescu Ion 30"));
    EXPECT_FALSE(cells.contains("Anexa 1!B5="));
}

TEST_F(Documents, SingleDispositionMessages) {
    // The application is approved and has the right number, but the X in CUMODIF excludes it, so
    // the disposition counts as missing.
    addApplication(1, 1, {{"NR_DISP", "3"}, {"CUMODIF", "X"}});
    EXPECT_TRUE(listSingleDisposition(db, w, settings, op, kMonth, single("3")).isEmpty());
    EXPECT_EQ(op.messages.back().title, "Listare Dispozitie Unica");
    EXPECT_EQ(op.lastText(), "\rNu exista Dipozitia Aprobata cu nr.3 !");
    ASSERT_TRUE(checkSingle(single("0")).has_value());
    EXPECT_EQ(checkSingle(single(""))->text, "De emotie, ati uitat sa scrieti numarul de Dispozitie de listat!");
    EXPECT_EQ(checkSingle(single("0"))->field, "NrDisp");

    // Different one-letter values joined in a fixed order reveal a swap: PDT comes out only if
    // each text returns to its own field.
    SingleInput texts{"1", QDate(), "P", "D", "T"};
    saveSingleTexts(settings, texts);
    SingleInput back;
    loadSingleTexts(settings, back);
    EXPECT_EQ(back.perioada + back.dataPlatii + back.tribunal, "PDT");
    EXPECT_EQ(settings.read("DISPCUM", "DATAP"), "D");
}

}  // namespace
