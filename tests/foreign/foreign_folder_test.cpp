// Every output of the program on a data folder as another program leaves it (zero
// numbers blank, blank dates, upper-case file names, deleted rows, a dBase IV table
// with its memo file) and on the same folder with the zeros written: both must list the
// same people, rows and figures. The two folders come from tests/data/foreign, written
// by make_foreign.py there, a dBase writer of the tests' own.
//
// Each output is written into a folder of its own, and the folder is turned into its
// contents: the cells of each workbook sheet, the text of RTF, XML, CSV and text files,
// the rows of dBase files. The two runs' contents are compared file by file.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <functional>

#include "applications/register/RegisterList.h"
#include "documents/Dispositions.h"
#include "documents/Forms.h"
#include "periods/copy/MonthCopy.h"
#include "reports/agency/AjpisReport.h"
#include "reports/agency/AnpisExport.h"
#include "reports/agency/BacauReport.h"
#include "reports/agency/F2201Export.h"
#include "reports/lists/Lists.h"
#include "reports/statement/PaymentStatement.h"
#include "reports/suppliers/SupplierReports.h"
#include "reports/treasury/TreasuryReport.h"
#include "reports/xlsx/ZipPackage.h"
#include "storage/Counters.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "support/Programs.h"

namespace focuvia::test {
namespace {

constexpr int kNov2023 = 11 + 12 * 2023 - 1;  // the working month of the folder
constexpr int kDec2023 = kNov2023 + 1;        // the month the copy goes into
const QDate kToday(2023, 11, 20);
const QDateTime kNow(kToday, QTime(10, 30, 0));

QString fixture(const QString& variant) { return QString(FOCUVIA_TEST_DATA) + "/foreign/" + variant; }
QString sourceFile(const QString& relative) { return QString(FOCUVIA_SOURCE_DIR) + "/" + relative; }
agency::TemplateSource templates() { return {sourceFile("resources/files/templates")}; }

// ---- contents of the files an output writes ----

// The cells of every sheet of a workbook: "xl/worksheets/sheet1.xml!B7=ALBU ION", shared
// strings resolved, formulas as "=..." followed by their stored value.
QStringList workbookCells(const QString& path) {
    QStringList out;
    const std::vector<xlsx::ZipEntry> entries = xlsx::readZip(path);
    QStringList shared;
    for (const auto& e : entries) {
        if (e.name != "xl/sharedStrings.xml") continue;
        QXmlStreamReader x(QByteArray::fromStdString(e.data));
        QString item;
        bool inItem = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si")
                inItem = true, item.clear();
            else if (x.isStartElement() && x.name() == u"t" && inItem)
                item += x.readElementText();
            else if (x.isEndElement() && x.name() == u"si")
                inItem = false, shared << item;
        }
    }
    for (const auto& e : entries) {
        const QString name = QString::fromStdString(e.name);
        if (!name.startsWith("xl/worksheets/") || !name.endsWith(".xml")) continue;
        QXmlStreamReader x(QByteArray::fromStdString(e.data));
        QString ref, type, value, formula;
        bool inCell = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"c") {
                inCell = true;
                ref = x.attributes().value("r").toString();
                type = x.attributes().value("t").toString();
                value.clear();
                formula.clear();
            } else if (inCell && x.isStartElement() && x.name() == u"v") {
                value = x.readElementText();
            } else if (inCell && x.isStartElement() && x.name() == u"f") {
                formula = "=" + x.readElementText();
            } else if (inCell && x.isStartElement() && x.name() == u"t") {
                value += x.readElementText();
            } else if (inCell && x.isEndElement() && x.name() == u"c") {
                inCell = false;
                if (type == "s") value = shared.value(value.toInt());
                if (!value.isEmpty() || !formula.isEmpty()) out << name + "!" + ref + "=" + formula + value;
            }
        }
        if (x.hasError()) out << name + ": " + x.errorString();
    }
    return out;
}

QStringList textLines(const QString& path, bool cp1250) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {"cannot read " + path};
    const QByteArray bytes = f.readAll();
    QString text = cp1250 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    // the date of the run, wherever a document prints it
    text.replace(QDate::currentDate().toString("dd.MM.yyyy"), "<azi>");
    return text.split('\n');
}

QStringList tableRows(const QString& path) {
    Database db;
    const ResultSet rs = db.query("SELECT * FROM " + Database::table(path));
    QStringList out{rs.columns().join(',')};
    for (int r = 0; r < rs.rowCount(); ++r) {
        QStringList cells;
        for (const QString& c : rs.columns()) cells << rs.text(r, c);
        out << cells.join(',');
    }
    return out;
}

// Every file under a folder, by its path inside the folder, with its contents.
QMap<QString, QStringList> folderContents(const QString& folder) {
    QMap<QString, QStringList> out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(folder).relativeFilePath(path);
        const QString ext = QFileInfo(path).suffix().toLower();
        if (ext == "xlsx")
            out[rel] = workbookCells(path);
        else if (ext == "dbf")
            out[rel] = tableRows(path);
        else if (ext == "xml")
            out[rel] = textLines(path, false);
        else
            out[rel] = textLines(path, true);  // rtf, csv, txt: Windows-1250 bytes
        // a file that names the folder it was written to (the schema beside the F2201 file)
        out[rel].replaceInStrings(folder, "<dosar>");
    }
    return out;
}

// ---- one data folder with everything an output needs ----

struct DataRun {
    TestFolders folders;
    Workplace& w = folders.workplace();
    Database db;
    Settings settings{w};
    FakeOperator op;
    reg::RegisterEnv env{db, w, settings, op, [] { return QStringLiteral("11.2023"); }};

    explicit DataRun(const QString& variant) {
        QDir().mkpath(w.dataFolder);
        QDir().mkpath(w.tempFolder);
        for (const QString& name : QDir(fixture(variant)).entryList(QDir::Files))
            QFile::copy(fixture(variant) + "/" + name, w.dataFile(name));
        for (const QString& name : QDir(w.dataFolder).entryList(QDir::Files))
            QFile::setPermissions(w.dataFile(name), QFile::ReadOwner | QFile::WriteOwner);
        for (const char* m :
             {"Stabilire.rtf", "Modificare.rtf", "Incetare.rtf", "Respingere.rtf", "Referat.rtf",
              "ModCerere.rtf", "ModCerereS.rtf", "ModelAncheta2.rtf", "StabilireU.xlsx", "Stat.xlsx",
              "Anexa14.xlsx", "Anexa15.xlsx", "Anexa16.xlsx", "Anexa17.xlsx"})
            QFile::copy(sourceFile("resources/files/models/") + m, w.dataFile(m));
        const std::pair<const char*, const char*> inst[] = {
            {"JUDET", "CLUJ"},         {"CODJUD", "12"},        {"PRIMARIA", "SAT NOU"},
            {"TIPLOC", "0"},           {"SIRUES", "12345678"},  {"PRIMAR", "POPESCU PRIMAR"},
            {"VICEPRIMAR", "RUS ANA"}, {"CONTABIL", "MIC ION"}, {"INTOCMIT", "IONESCU"},
            {"DIRECTOR", ""}};
        for (const auto& [k, v] : inst) settings.write("SETARI", k, v);
        settings.write(suppliers::kPostalSection, "SAT NOU", "407280");
        SeedCounters(db, w);  // as at every start
    }

    QString out(const QString& name) {
        const QString dir = folders.path("out/" + name);
        QDir().mkpath(dir);
        return dir;
    }
};

// ---- the outputs ----

void dispositionsSeparate(DataRun& r, const QString& dir) {
    for (auto kind : {docs::DispositionKind::Stabilire, docs::DispositionKind::Modificare,
                      docs::DispositionKind::Incetare, docs::DispositionKind::Respingere}) {
        const QString name = docs::dispositionModel(kind).chopped(4);
        docs::SeparateInput numbered{1, 4, QDate(2023, 12, 1)};
        docs::listSeparateDispositions(r.db, r.w, r.settings, r.op, aid::BracketTable(), kNov2023, kind,
                                       numbered, {false, dir + "/" + name + ".rtf"});
        docs::SeparateInput unnumbered{0, 0, QDate(2023, 12, 1)};
        docs::listSeparateDispositions(r.db, r.w, r.settings, r.op, aid::BracketTable(), kNov2023, kind,
                                       unnumbered, {false, dir + "/" + name + "_fara_numar.rtf"});
    }
}

void dispositionsSingle(DataRun& r, const QString& dir) {
    for (const char* nr : {"1", "2"}) {
        docs::SingleInput in{nr, QDate(2023, 11, 1), "noiembrie 2023 - martie 2024", "15.12.2023", "Cluj"};
        docs::listSingleDisposition(r.db, r.w, r.settings, r.op, kNov2023, in,
                                    {false, dir + "/Unica" + nr + ".xlsx"});
    }
}

void referats(DataRun& r, const QString& dir) {
    docs::listReferats(r.db, r.w, r.settings, r.op, kNov2023, {0, 100}, false, dir + "/Referate.rtf");
}

void forms(DataRun& r, const QString& dir) {
    for (qint64 nrcrt = 1; nrcrt <= 8; ++nrcrt)
        for (auto kind : {docs::FormKind::Full, docs::FormKind::Short, docs::FormKind::Inquiry}) {
            const QString made = docs::produceForm(r.db, r.w, r.settings, r.op, kind, nrcrt, kToday, false);
            if (!made.isEmpty()) QFile::copy(made, dir + "/" + QFileInfo(made).fileName());
        }
}

void statementOutput(DataRun& r, const QString& dir) {
    statement::Selection s;
    s.period = "Situatie pe luna noiembrie 2023";
    QFile::copy(statement::buildPaymentStatement(r.db, r.w, r.settings, kNov2023, s), dir + "/Stat.xlsx");
}

void ajpis(DataRun& r, const QString& dir) {
    agency::AjpisInput in;
    in.monthKey = kNov2023;
    in.monthText = "11.2023";
    in.period = {QDate(2023, 10, 1), QDate(2023, 11, 30)};
    in.reportFolder = dir;
    in.templates = templates();
    agency::buildAjpisPackage(r.db, r.w, r.settings, r.op, in);
}

void bacau(DataRun& r, const QString& dir) {
    agency::BacauInput in;
    in.monthKey = kNov2023;
    in.monthText = "11.2023";
    in.chosenMonth = 11;
    in.chosenYear = 2023;
    in.reportFolder = dir;
    in.templates = templates();
    agency::buildBacauPackage(r.db, r.w, r.settings, r.op, in);
}

void anpis(DataRun& r, const QString& dir) {
    agency::exportAnpisXml(r.db, r.w, r.settings, r.op, {kNov2023, "11.2023", dir, 500});
}

void f2201(DataRun& r, const QString& dir) {
    agency::exportF2201(
        r.db, r.w, "12345678", r.op, kNov2023, [&] { return dir; }, kNow);
}

void supplierPackage(DataRun& r, const QString& dir) {
    suppliers::buildSupplierPackage(r.db, r.w, r.settings, r.op, {kNov2023, "11.2023", dir, templates()});
}

void eon(DataRun& r, const QString& dir) {
    for (const QString& supplier : suppliers::eonSupplierChoices(r.db, r.w, kNov2023)) {
        const QString sub = dir + "/" + agency::safeFileName(supplier);
        QDir().mkpath(sub);
        suppliers::buildEonWorkbooks(r.db, r.w, r.settings, r.op,
                                     {kNov2023, "11.2023", sub, supplier, templates()});
    }
}

void treasury(DataRun& r, const QString& dir) {
    treasury::Input in;
    in.monthKey = kNov2023;
    in.transfer = QDate(2023, 11, 25);
    in.reportFolder = dir;
    in.templates = templates();
    treasury::buildTreasuryPackage(r.db, r.w, r.settings, r.op, in);
}

void lists(DataRun& r, const QString& dir) {
    QFile::copy(lists::buildPersonsAges(r.db, r.w, kNov2023, templates()), dir + "/ListaPersoane.xlsx");
    QFile::copy(lists::buildMembersSituation(r.db, r.w, kNov2023, templates()), dir + "/SituatieMembri.xlsx");
    const lists::ControlInput control{kNov2023, "CLUJ", "CJ", "SAT NOU", "11", 2023};
    QFile::copy(lists::buildRiskControl(r.db, r.w, control, templates()), dir + "/Control.xlsx");
}

void personsExport(DataRun& r, const QString& dir) {
    lists::exportPersonsDbf(r.db, r.w, r.op, kNov2023, dir + "/Persoane.dbf");
}

// The register as the grid shows it, sorted by each of its columns in turn.
void registerListing(DataRun& r, const QString& dir) {
    reg::RegisterList list(r.env);
    list.reload();
    // the files "Exporta tabel" writes of the list as it opens
    const reg::GridData opened = list.gridData("Lista cereri", "Total cereri", kToday);
    const std::pair<const char*, QByteArray> files[] = {{"Registru.xlsx", reg::exportXlsx(opened)},
                                                        {"Registru.csv", reg::exportCsv(opened)},
                                                        {"Registru.rtf", reg::exportRtf(opened)}};
    for (const auto& [name, bytes] : files) ASSERT_TRUE(writeFile(dir + "/" + name, bytes));
    QStringList lines;
    for (const reg::GridColumn& c : reg::gridColumns()) {
        if (!list.sortBy(c.name)) continue;
        lines << QString("ORDER BY ") + c.name;
        const reg::GridData g = list.gridData("Lista cereri", "", kToday);
        for (const QStringList& row : g.rows) lines << row.join('|');
    }
    QFile f(dir + "/Registru.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(lines.join('\n').toUtf8());
}

// The copy of November into December, then the rows it made, each value as it reads
// (a blank number is 0; the copy keeps a blank as it found it).
void monthCopy(DataRun& r, const QString& dir) {
    reg::RegisterEnv december{r.db, r.w, r.settings, r.op, [] { return QStringLiteral("12.2023"); }};
    const copy::CopyOutcome done = copy::copyFromMonth(december, kNov2023, "11.2023");
    ASSERT_TRUE(done.copied);
    auto dump = [&](const QString& table, const QString& sql, const QString& file) {
        QList<ColumnDef> columns = r.db.columns(r.w.table(table));
        const ResultSet rs = r.db.query(sql, {kDec2023});
        QStringList lines;
        for (int i = 0; i < rs.rowCount(); ++i) {
            QStringList cells;
            for (const ColumnDef& c : columns) {
                const QVariant v = rs.value(i, c.name);
                cells << c.name + "=" +
                             (c.type == 'N' ? QString::number(rs.number(i, c.name)) : v.toString());
            }
            lines << cells.join('|');
        }
        QFile f(dir + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join('\n').toUtf8());
    };
    dump("Cereri", "SELECT * FROM " + r.env.cereri() + " WHERE LUNACRT=? ORDER BY NRCRT", "Cereri.txt");
    dump("Oameni",
         "SELECT * FROM " + r.env.oameni() + " WHERE NRCRT IN (SELECT NRCRT FROM " + r.env.cereri() +
             " WHERE LUNACRT=?) ORDER BY NROM",
         "Oameni.txt");
}

struct OutputCase {
    const char* name;
    std::function<void(DataRun&, const QString&)> write;
    // text that the folder's contents must hold: the output did list the rows
    QStringList shows;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

const std::vector<OutputCase>& outputCases() {
    static const std::vector<OutputCase> cases = {
        {"SeparateDispositions",
         dispositionsSeparate,
         {"ALBU ION", "COSMA DAN", "DINU RADU", "ENE MARIA", "GHEORGHE VASILE"}},
        // annex 2 lists the three approved households with a supplement (one with SUMAL
        // alone), and Art. 2 counts them
        {"SingleDisposition",
         dispositionsSingle,
         {"ALBU ION", "BARBU ANA", "COSMA DAN", "energie pentru 3 familii"}},
        {"Referats", referats, {"ALBU ION", "IONESCU PETRE", "ZAHARIA FLORIN", "MUNTEANU GEORGE"}},
        {"Forms", forms, {"5150303123456", "5120101123456", "ALBU", "IONESCU"}},
        {"PaymentStatement", statementOutput, {"ALBU ION", "DINU RADU", "GHEORGHE VASILE"}},
        {"AjpisPackage", ajpis, {"ALBU ION", "DINU RADU", "GHEORGHE VASILE"}},
        {"BacauPackage", bacau, {"ALBU ION", "COSMA DAN", "DINU RADU"}},
        {"AnpisExport", anpis, {"ALBU ION", "IONESCU PETRE", "ZAHARIA FLORIN"}},
        {"F2201", f2201, {"2820202123456", "2720909123456", "1691313123456"}},
        {"SupplierPackage", supplierPackage, {"ALBU ION", "COSMA DAN", "BARBU ANA"}},
        {"EOn", eon, {"ALBU", "BARBU", "GHEORGHE"}},
        {"Treasury", treasury, {"ALBU ION", "GHEORGHE VASILE"}},
        {"Lists", lists, {"ALBU ANDREI", "IONESCU PETRE"}},
        {"PersonsExport", personsExport, {"ALBU MARIA", "IONESCU RADU", "ZAHARIA FLORIN"}},
        {"RegisterListing", registerListing, {"ALBU ION", "ENE MARIA", "FLOREA IOANA"}},
        {"MonthCopy", monthCopy, {"ALBU ION", "IONESCU RADU"}},
    };
    return cases;
}

class ForeignFolder : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ForeignFolder, SamePeopleRowsAndFiguresAsWithZerosWritten) {
    const OutputCase& c = GetParam();
    DataRun blank("blank"), zero("zero");
    const QString blankOut = blank.out(c.name), zeroOut = zero.out(c.name);
    c.write(blank, blankOut);
    c.write(zero, zeroOut);
    const QMap<QString, QStringList> got = folderContents(blankOut), want = folderContents(zeroOut);
    ASSERT_FALSE(want.isEmpty()) << "nothing written";
    EXPECT_EQ(got.keys(), want.keys());
    for (auto it = want.begin(); it != want.end(); ++it) {
        const QStringList mine = got.value(it.key());
        if (mine == it.value()) continue;
        // the first line that differs, and its neighbourhood
        qsizetype i = 0;
        while (i < mine.size() && i < it.value().size() && mine[i] == it.value()[i]) ++i;
        ADD_FAILURE() << it.key().toStdString() << " differs at line " << i + 1
                      << ":\n  blank: " << mine.value(i).left(300).toStdString()
                      << "\n  zeros: " << it.value().value(i).left(300).toStdString();
    }
    QString all;
    for (const QStringList& lines : got) all += lines.join('\n') + '\n';
    for (const QString& s : c.shows) EXPECT_TRUE(all.contains(s)) << "missing " << s.toStdString();
    // the row the other program deleted is never listed
    EXPECT_FALSE(all.contains("STERS")) << "a deleted row was listed";
    EXPECT_EQ(blank.op.unansweredQuestions, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, ForeignFolder, ::testing::ValuesIn(outputCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The figures of the single disposition that the blank supplements used to change: the
// count of families with a supplement in Art. 2 and the rows of annex 2.
TEST(ForeignFolderFigures, SingleDispositionCountsEveryHouseholdWithASupplement) {
    DataRun blank("blank");
    const QString dir = blank.out("single");
    docs::SingleInput in{"1", QDate(2023, 11, 1), "", "", ""};
    const QString made = docs::listSingleDisposition(blank.db, blank.w, blank.settings, blank.op, kNov2023,
                                                     in, {false, dir + "/Unica.xlsx"});
    ASSERT_FALSE(made.isEmpty()) << blank.op.lastText().toStdString();
    const QStringList cells = workbookCells(made);
    const QString joined = cells.join('\n');
    // annex 2 (the third sheet): ALBU ION with SUMAL only, BARBU ANA with SUMAE and a
    // written 0 for SUMAG, COSMA DAN without the aid
    QStringList annex2;
    for (const QString& c : cells)
        if (c.startsWith("xl/worksheets/sheet3.xml!") &&
            c.contains(QRegularExpression("=(ALBU|BARBU|COSMA|DINU|GHEORGHE)")))
            annex2 << c.section('=', 1);
    EXPECT_EQ(annex2, (QStringList{"ALBU ION", "BARBU ANA", "COSMA DAN"})) << joined.toStdString();
    EXPECT_TRUE(joined.contains("suplimentul pentru energie pentru 3 familii")) << joined.toStdString();
}

// A blank number in the register's grid shows as the 0 this program writes, with the
// decimals of its column; a blank date stays empty.
TEST(ForeignFolderFigures, RegisterShowsBlankNumbersAsZero) {
    DataRun blank("blank");
    reg::RegisterList list(blank.env);
    list.reload();
    int ene = -1;
    for (int i = 0; i < list.count(); ++i)
        if (list.cellText(i, "SUBSEMN") == "ENE MARIA") ene = i;
    ASSERT_GE(ene, 0);
    const std::pair<const char*, const char*> cells[] = {
        {"SUMAL", "0.00"}, {"CUANTUM", "0.00"}, {"TOTAL", "0.00"}, {"NR_LUNI", "0"}, {"COPII14", "0"},
        {"NRCAM", "0"},    {"DATACERE", ""},    {"DATADISP", ""},  {"CUAJUT", ""}};
    for (const auto& [column, text] : cells) EXPECT_EQ(list.cellText(ene, column), text) << column;
}

// The committed folders are the generator's output, so a change to one without the
// other is seen.
TEST(ForeignFolderFixture, CommittedFilesAreWhatTheGeneratorWrites) {
    FOCUVIA_LINUX_ONLY("runs the generator in python3");
    // The Debian interpreter the other interop checks use, whatever else PATH holds.
    const QString python = QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                                                  : QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) GTEST_SKIP() << "python3 is not installed";
    TestFolders tmp;
    QProcess p;
    p.start(python, {QString(FOCUVIA_TEST_DATA) + "/foreign/make_foreign.py", tmp.root()});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    for (const char* variant : {"blank", "zero"}) {
        const QStringList made = QDir(tmp.path(variant)).entryList(QDir::Files);
        EXPECT_EQ(made, QDir(fixture(variant)).entryList(QDir::Files)) << variant;
        EXPECT_EQ(made, (QStringList{"CERERI.DBF", "LOG.DBF", "OAMENI.DBF", "OAMENI.DBT"}));
        for (const QString& name : made)
            EXPECT_EQ(readFile(tmp.path(QString(variant) + "/" + name)),
                      readFile(fixture(variant) + "/" + name))
                << variant << "/" << name.toStdString();
    }
}

// What the two folders hold, read by the program's engine: the same rows (the deleted
// ones left out), the blanks where the zeros are, the dBase IV memo texts.
TEST(ForeignFolderFixture, BlanksWhereTheZerosAre) {
    // read from copies: the source tree may be read-only
    TestFolders copies;
    for (const char* variant : {"blank", "zero"}) {
        QDir().mkpath(copies.path(variant));
        for (const QString& name : QDir(fixture(variant)).entryList(QDir::Files))
            QFile::copy(fixture(variant) + "/" + name, copies.path(QString(variant) + "/" + name));
    }
    Database db;
    auto read = [&](const QString& variant, const QString& sql) {
        QString text = sql;
        text.replace("<Cereri>", Database::table(copies.path(variant) + "/Cereri.dbf"));
        text.replace("<Oameni>", Database::table(copies.path(variant) + "/Oameni.dbf"));
        const ResultSet rs = db.query(text);
        QStringList out;
        for (int r = 0; r < rs.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < rs.columnCount(); ++c)
                cells << (rs.value(r, c).isValid() ? rs.value(r, c).toString() : "NULL");
            out << cells.join(',');
        }
        return out;
    };
    const QString amounts =
        "SELECT NRCRT, SUMAL, SUMAG, NR_LUNI, LUNADEC, NR_CERE, DATACERE FROM <Cereri> WHERE NRCRT IN (1, 2, "
        "5, 13)";
    EXPECT_EQ(read("blank", amounts),
              (QStringList{"1,20,NULL,5,24286,1,2023-11-02", "2,NULL,0,5,24286,2,2023-11-02",
                           "5,NULL,NULL,NULL,NULL,5,NULL", "13,NULL,NULL,5,24286,NULL,2023-11-02"}));
    EXPECT_EQ(read("zero", amounts), (QStringList{"1,20,0,5,24286,1,2023-11-02", "2,0,0,5,24286,2,2023-11-02",
                                                  "5,0,0,0,0,5,NULL", "13,0,0,5,24286,0,2023-11-02"}));
    for (const char* variant : {"blank", "zero"}) {
        EXPECT_EQ(read(variant, "SELECT COUNT(*), SUM(NRCRT = 9) FROM <Cereri>"), QStringList{"12,0"})
            << variant;
        EXPECT_EQ(read(variant, "SELECT NROM, NOTA FROM <Oameni> WHERE NOTA <> '' OR NROM = 17"),
                  (QStringList{"1,titular, pensionar", "3,elev, clasa a II-a", "13,fara venituri"}))
            << variant;
    }
}

}  // namespace
}  // namespace focuvia::test
