// The ANPIS export and the F2201 files: element and attribute order, value forms, the
// supplement order, the member split, adults by birth date and the 501 split.
#include "reports/agency/AnpisExport.h"
#include "reports/agency/F2201Export.h"
#include "reports/AgencyFixture.h"
#include "support/FakeOperator.h"

#include <QXmlStreamReader>
#include <cmath>
#include <limits>
#include <random>
#include <QUrl>
#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::agency;
using namespace focuvia::test;

namespace {

struct Element {
    QString name;
    QStringList attributes;  // in document order
    QMap<QString, QString> values;
};

// Every element of a well-formed file, in document order; empty with an error otherwise.
std::vector<Element> readXml(const QString& path, QString* error = nullptr) {
    QFile f(path);
    std::vector<Element> out;
    if (!f.open(QIODevice::ReadOnly)) return out;
    QXmlStreamReader r(&f);
    while (!r.atEnd()) {
        if (r.readNext() == QXmlStreamReader::StartElement) {
            Element e;
            e.name = r.name().toString();
            for (const auto& a : r.attributes()) {
                e.attributes << a.qualifiedName().toString();
                e.values[a.qualifiedName().toString()] = a.value().toString();
            }
            for (const auto& ns : r.namespaceDeclarations())
                e.values[ns.prefix().isEmpty() ? "xmlns" : "xmlns:" + ns.prefix().toString()] = ns.namespaceUri().toString();
            out.push_back(e);
        }
    }
    if (r.hasError()) {
        if (error) *error = r.errorString();
        out.clear();
    }
    return out;
}

std::vector<Element> named(const std::vector<Element>& all, const QString& name) {
    std::vector<Element> out;
    for (const auto& e : all) if (e.name == name) out.push_back(e);
    return out;
}

void insertMember(Database& db, const Workplace& w, qint64 nrom, qint64 nrcrt, const QString& name, const QString& cnp,
                  double venit, const QString& calitate) {
    db.exec("INSERT INTO " + Database::table(w.table("Oameni")) +
                " (NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE) VALUES (?, ?, ?, ?, ?, ?)",
            {nrom, nrcrt, name, cnp, venit, calitate});
}

class Anpis : public testing::Test {
protected:
    AgencyFixture fx;
    FakeOperator op;
    AnpisInput in;
    void SetUp() override {
        in.monthKey = kDec2023;
        in.monthText = "12.2023";
        in.folder = fx.folders.path("xml");
        QDir().mkpath(in.folder);
    }
};

TEST_F(Anpis, ElementsAttributesAndValuesInOrder) {
    auto rows = registerRows();
    rows[3].sumal = 20;    // DINU (stopped, positive total): exported; all four supplements
    rows[3].sumae = 30;
    rows[1].sumae = 0.4;   // BARBU: rounds to 0, no supplement element
    insertRegister(fx.db, fx.w(), rows);
    insertMember(fx.db, fx.w(), 2, 1, "ALBU MARIA", "2820101123456", 400.4, "sotie");
    insertMember(fx.db, fx.w(), 1, 1, "ALBU ION", "1800101123456", 500.6, "beneficiar");
    insertMember(fx.db, fx.w(), 3, 1, "ALBU", "5100101123456", 0, "copil");
    const QString path = exportAnpisXml(fx.db, fx.w(), fx.settings, op, in);
    ASSERT_EQ(path, in.folder + "/Date_12345678v2.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readLine().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_EQ(f.readLine(), "<date judet=\"CLUJ\" cifuat=\"12345678\" primaria=\"SAT NOU\" nrCereri=\"6\" anul=\"2023\" luna=\"12\">\n");
    EXPECT_TRUE(f.readLine().startsWith("    <cereri "));  // indented one step
    QString err;
    const auto all = readXml(path, &err);
    ASSERT_FALSE(all.empty()) << err.toStdString();
    const auto cereri = named(all, "cereri");
    ASSERT_EQ(cereri.size(), 6u);  // every status with TOTAL > 0, ordered by NR_CERE
    EXPECT_EQ(cereri[0].attributes, QStringList({"idCerere", "nrinreg", "datareg", "cnpt", "titcont", "iban", "banca",
                                                 "datacer", "nrcop", "nrmaj"}));
    EXPECT_EQ(cereri[0].values["nrinreg"], "101");
    EXPECT_EQ(cereri[0].values["datareg"], "01.11.2023");
    EXPECT_EQ(cereri[0].values["nrcop"], "1");
    EXPECT_EQ(cereri[0].values["nrmaj"], "2");
    EXPECT_EQ(named(all, "cereriAdr")[0].attributes,
              QStringList({"localitate", "strada", "numar", "bl", "sc", "et", "ap", "sector", "email", "telefon",
                           "modloc", "nrcam", "rjloc", "provloc", "tiploc"}));
    const Element ai = named(all, "drepturiAI")[0];
    EXPECT_EQ(ai.attributes, QStringList({"cnpctr", "tipaj", "furnizor", "codabonat", "codloc", "procent", "valref",
                                          "nrdisp", "datadisp"}));
    EXPECT_EQ(ai.values["procent"], "450");  // TOTAL 2250 / Cu1 500 * 100
    EXPECT_EQ(ai.values["datadisp"], "03.11.2023");
    // Supplements: ALBU gas only; BARBU none (0.4); DINU four, in order.
    std::vector<QStringList> kinds(cereri.size());
    int app = -1;
    for (const auto& e : all) {
        if (e.name == "cereri") ++app;
        if (e.name == "drepturiSup") kinds[size_t(app)] << e.values["tipaj"];
    }
    EXPECT_EQ(kinds[0], QStringList({"gaz"}));
    EXPECT_TRUE(kinds[1].isEmpty());
    EXPECT_EQ(kinds[3], QStringList({"lemne", "electric", "gaz", "termica"}));
    const Element sup = named(all, "drepturiSup")[0];
    EXPECT_EQ(sup.attributes, QStringList({"cnpctr", "tipaj", "furnizor", "codabonat", "codloc", "suma", "nrdisp", "datadisp"}));
    EXPECT_EQ(sup.values["furnizor"], "ENGIE/GAZ");
    EXPECT_EQ(sup.values["suma"], "10");
    // Members: in NROM order, split at the first space, income rounded before adding.
    const auto persoane = named(all, "persoane");
    EXPECT_EQ(persoane[0].values["nrpersoane"], "3");
    EXPECT_EQ(persoane[0].values["venitpers"], "901");
    EXPECT_EQ(persoane[1].values["nrpersoane"], "0");
    EXPECT_EQ(persoane[1].values["venitpers"], "0");
    const auto m = named(all, "persoaneM");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].attributes, QStringList({"cnp", "nume", "prenume", "tipci", "serie", "nrci", "elibci", "stareciv",
                                            "sprof", "hand", "reltit", "venit"}));
    EXPECT_EQ(m[0].values["nume"], "ALBU");
    EXPECT_EQ(m[0].values["prenume"], "ION");
    EXPECT_EQ(m[0].values["reltit"], "Titular");
    EXPECT_EQ(m[0].values["stareciv"], "C");
    EXPECT_EQ(m[0].values["venit"], "500.6");
    EXPECT_EQ(m[1].values["reltit"], "sotie");
    EXPECT_EQ(m[1].values["stareciv"], "");
    EXPECT_EQ(m[2].values["nume"], "");
    EXPECT_EQ(m[2].values["prenume"], "ALBU");
    EXPECT_EQ(named(all, "venituri")[0].values["lunav"], "11");
    EXPECT_EQ(op.lastText(), "\rXML-ul a fost creat: Date_12345678v2.xml\rTrimiteti-l la ANPIS!");
    EXPECT_FALSE(op.progressVisible);
}

TEST_F(Anpis, OnlyZeroTotalsGiveTheMessageAndNoFile) {
    insertRegister(fx.db, fx.w(), {registerRows()[6]});
    EXPECT_TRUE(exportAnpisXml(fx.db, fx.w(), fx.settings, op, in).isEmpty());
    EXPECT_EQ(op.lastText(), "\rNu aveti nicio cerere aprobata!");
    EXPECT_TRUE(QDir(in.folder).entryList(QDir::Files).isEmpty());
}

TEST_F(Anpis, JanuaryGivesDecemberAsIncomeMonthAndReplacingAsks) {
    auto rows = registerRows();
    rows.resize(1);
    rows[0].month = 1 + 12 * 2024 - 1;
    insertRegister(fx.db, fx.w(), rows);
    in.monthKey = rows[0].month;
    in.monthText = "01.2024";
    const QString path = exportAnpisXml(fx.db, fx.w(), fx.settings, op, in);
    const auto all = readXml(path);
    EXPECT_EQ(all[0].values["anul"], "2024");
    EXPECT_EQ(all[0].values["luna"], "01");
    EXPECT_EQ(named(all, "venituri")[0].values["lunav"], "12");
    op.answers = {ResultNu};
    EXPECT_TRUE(exportAnpisXml(fx.db, fx.w(), fx.settings, op, in).isEmpty());
    EXPECT_EQ(op.lastText(), "\r Fisierul Date_12345678v2.xml exista!\rDoriti sa-l inlocuim?");
}

// Texts leave the file escaped and in UTF-8, the declaration naming the encoding.
TEST_F(Anpis, TextsAreEscapedInUtf8) {
    auto rows = registerRows();
    rows.resize(1);
    rows[0].name = "POP & \"FII\" <SRL> \u015eTEF\u0102NE\u015eTI";
    insertRegister(fx.db, fx.w(), rows);
    QFile f(exportAnpisXml(fx.db, fx.w(), fx.settings, op, in));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<date "));
    EXPECT_TRUE(bytes.contains("titcont=\"POP &amp; &quot;FII&quot; &lt;SRL&gt; \xc5\x9eTEF\xc4\x82NE\xc5\x9eTI\""));
    EXPECT_TRUE(bytes.endsWith("    </cereri>\n</date>\n"));
}

// A control character in a name or an address (typed or imported) is left out, as the
// workbooks do: the export goes on and the file is well-formed.
TEST_F(Anpis, ControlCharactersAreLeftOutOfEveryValue) {
    auto rows = registerRows();
    rows.resize(2);
    rows[0].name = "ALBU\x01 ION\x0c";
    rows[1].furne = "ELECTRICA\x1f FURNIZARE";
    insertRegister(fx.db, fx.w(), rows);
    fx.db.exec("UPDATE " + Database::table(fx.w().table("Cereri")) + " SET ADRESA=? WHERE NRCRT=1",
               {QString("Str. Mare\x1f 1")});
    insertMember(fx.db, fx.w(), 1, 1, "ALBU\x02 ION", "1800101123456", 0, "beneficiar");
    const QString path = exportAnpisXml(fx.db, fx.w(), fx.settings, op, in);
    ASSERT_FALSE(path.isEmpty()) << op.lastText().toStdString();
    QString error;
    const auto all = readXml(path, &error);
    ASSERT_FALSE(all.empty()) << error.toStdString();
    const auto cereri = named(all, "cereri");
    ASSERT_EQ(cereri.size(), 2u);
    EXPECT_EQ(cereri[0].values["titcont"], "ALBU ION");
    EXPECT_EQ(named(all, "cereriAdr")[0].values["strada"], "Str. Mare 1");
    EXPECT_EQ(named(all, "drepturiAI")[1].values["furnizor"], "ELECTRICA FURNIZARE");
    EXPECT_EQ(named(all, "persoaneM")[0].values["prenume"], "ION");
}

// A month of 1,500 applications, other months' applications numbered between them and
// members written in no particular order: each exported application lists exactly its own
// members, by NROM (the file is also long enough to be written in several blocks).
TEST_F(Anpis, EveryApplicationListsExactlyItsOwnMembers) {
    const QString cereri = Database::table(fx.w().table("Cereri"));
    const QString oameni = Database::table(fx.w().table("Oameni"));
    // odd numbers: December; even: November; every seventh December one has no total
    fx.db.exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
               "INSERT INTO " + cereri + " (NRCRT, LUNACRT, NR_CERE, SUBSEMN, CNP, TOTAL, STATUT) "
               "SELECT i, CASE WHEN i % 2 = 1 THEN ? ELSE ? END, 3001 - i, 'SOLICITANT ' || i, 'C' || i, "
               "CASE WHEN i % 14 = 7 THEN 0 ELSE 100 END, 'APROBAT' FROM c",
               {kDec2023, kNov2023});
    // two members per application and a stray one of an unknown application; NROM falls as
    // the rows are written, so the file order is the reverse of the NROM order
    fx.db.exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 6000) "
               "INSERT INTO " + oameni + " (NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE) "
               "SELECT 7000 - i, (i + 1) / 2, 'MEMBRU ' || i, 'M' || ((i + 1) / 2) || '-' || (2 - i % 2), i, 'copil' FROM c "
               "UNION ALL SELECT 1, 99999, 'STRAIN', 'X', 0, 'copil'");
    const QString path = exportAnpisXml(fx.db, fx.w(), fx.settings, op, in);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_GT(QFileInfo(path).size(), 1 << 20);
    QString err;
    const auto all = readXml(path, &err);
    ASSERT_FALSE(all.empty()) << err.toStdString();
    EXPECT_EQ(all[0].values["nrCereri"], "1286");  // 1,500 odd numbers less the 214 without total
    int apps = 0;
    qint64 nrcrt = 0;
    QStringList members;
    auto check = [&] {
        if (nrcrt == 0) return;
        const QString n = QString::number(nrcrt);
        EXPECT_EQ(members, QStringList({"M" + n + "-2", "M" + n + "-1"})) << nrcrt;
    };
    qint64 lastNr = 0;
    for (const auto& e : all) {
        if (e.name == "cereri") {
            check();
            ++apps;
            const qint64 nr = e.values["nrinreg"].toLongLong();
            EXPECT_GT(nr, lastNr);  // ordered by NR_CERE
            lastNr = nr;
            nrcrt = 3001 - nr;
            members.clear();
            EXPECT_TRUE(nrcrt % 2 == 1 && nrcrt % 14 != 7) << nrcrt;
        } else if (e.name == "persoaneM") {
            members << e.values["cnp"];
        }
    }
    check();
    EXPECT_EQ(apps, 1286);
}

TEST(AnpisNumber, ShortestForm) {
    EXPECT_EQ(anpisNumber(1234.5), "1234.5");
    EXPECT_EQ(anpisNumber(500), "500");
    EXPECT_EQ(anpisNumber(0), "0");
    EXPECT_EQ(anpisNumber(0.1 + 0.2), "0.3");
    // whole numbers take a shorter way: the same digits as the general form on both sides
    // of 10^15, where the general form turns to an exponent
    // and every other number, from the ban to the edges of the double (a fraction rounded to
    // 15 digits rounds a tie up, unlike the C library)
    std::vector<double> xs = {-0.0, 1.0, -7.0, 2250.0, 999999999999999.0, -999999999999999.0, 1e15, -1e15,
                              123456789012345678.0, 1e300, 0.5, -1234.25, 1e-7, 1e-5, 0.0001, 1e16 + 2, 1.0 / 3,
                              2.0 / 3 * 1e5, 123456789012345.67, 5e-324, 1.7976931348623157e308, 0.000123456789012345678,
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(2026);
    for (int i = 0; i < 100000; ++i) {
        xs.push_back(double(std::int64_t(random() % 20000000) - 10000000) / 100.0);  // amounts in lei and bani
        xs.push_back(std::ldexp(double(random() >> 11), int(random() % 200) - 150));  // any magnitude
    }
    for (double x : xs) ASSERT_EQ(anpisNumber(x), x == 0 ? QString("0") : QString::number(x, 'g', 15)) << x;
}

TEST(F2201Rules, AdultsByBirthDateAndRequestBase) {
    const QDate today(2024, 5, 15);
    EXPECT_FALSE(isAdultOn("5060515123456", today));  // turns 18 today
    EXPECT_TRUE(isAdultOn("5060514123456", today));   // turned 18 yesterday
    EXPECT_FALSE(isAdultOn("6140101123456", today));  // a child of 10
    EXPECT_TRUE(isAdultOn("123", today));             // no birth date: early date
    EXPECT_EQ(f2201RequestBase(QDateTime(QDate(2023, 12, 15), QTime(12, 0))), qint64(432585000000));
}

class F2201 : public testing::Test {
protected:
    AgencyFixture fx;
    FakeOperator op;
    QString folder;
    const QDateTime now{QDate(2024, 5, 15), QTime(12, 0)};
    void SetUp() override {
        folder = fx.folders.path("anaf");
        QDir().mkpath(folder);
    }
    QStringList run() {
        return exportF2201(fx.db, fx.w(), "12345678", op, kDec2023, [&] { return folder; }, now);
    }
};

TEST_F(F2201, HouseholdAdultsDistinctPersonsAndRootAttributes) {
    auto rows = registerRows();
    insertRegister(fx.db, fx.w(), rows);
    insertMember(fx.db, fx.w(), 1, 1, "ALBU ION", "1800101123456", 0, "beneficiar");
    insertMember(fx.db, fx.w(), 2, 1, "ALBU MARIA", "2820101123456", 0, "sotie");
    insertMember(fx.db, fx.w(), 3, 1, "ALBU DAN", "5140101123456", 0, "copil");      // 10 years old
    insertMember(fx.db, fx.w(), 4, 1, "ALBU MARIA", "2820101123456", 0, "sotie");    // listed twice: once
    insertMember(fx.db, fx.w(), 5, 2, "ALBU ION", "1800101123456", 0, "beneficiar");  // another application
    insertMember(fx.db, fx.w(), 6, 4, "DINU RADU", "1650404123456", 0, "beneficiar"); // stopped: left out
    const QStringList files = run();
    ASSERT_EQ(files, QStringList({folder + "/F2201_1.xml"}));
    QFile f(files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readLine(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    EXPECT_TRUE(f.readLine().startsWith("<F2201 "));  // no blank line between
    const auto all = readXml(files[0]);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0].name, "F2201");
    EXPECT_EQ(all[0].attributes, QStringList({"xsi:schemaLocation", "Req_id", "Cui_primarie", "Data_creare_mesaj"}));
    EXPECT_EQ(all[0].values["xmlns"], "mfp:anaf:dgti:primarii:formulare:v1");
#ifdef _WIN32
    // Windows: the form the declaration service knows there, file:/C:/... (see the cases
    // of SchemaLocation below)
    EXPECT_EQ(all[0].values["xsi:schemaLocation"], "mfp:anaf:dgti:primarii:formulare:v1 " + schemaLocation(folder, true));
    EXPECT_TRUE(all[0].values["xsi:schemaLocation"].contains(" file:/" + folder.left(2))) << folder.toStdString();
#else
    EXPECT_EQ(all[0].values["xsi:schemaLocation"],
              "mfp:anaf:dgti:primarii:formulare:v1 " + QUrl::fromLocalFile(folder + "/F2201_1.xsd").toString(QUrl::FullyEncoded));
    EXPECT_TRUE(all[0].values["xsi:schemaLocation"].contains(" file:///"));
#endif
    EXPECT_EQ(all[0].values["Req_id"], QString::number(f2201RequestBase(now) + 1));
    EXPECT_EQ(all[0].values["Data_creare_mesaj"], "202405151200");
    f.seek(0);
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("<F2201 xmlns=\"mfp:anaf:dgti:primarii:formulare:v1\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation="));
    const auto p = named(all, "persoane");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].attributes, QStringList({"cif", "motiv", "nr_dosar", "data_dosar", "banci", "venituri_cu_sume",
                                            "venituri_fara_sume", "bunuri"}));
    EXPECT_EQ(p[0].values["cif"], "1800101123456");
    EXPECT_EQ(p[0].values["nr_dosar"], "101");
    EXPECT_EQ(p[1].values["cif"], "2820101123456");
    EXPECT_EQ(p[2].values["nr_dosar"], "102");
    EXPECT_EQ(op.lastText(), "\rXML a fost creat!\rIncarcati-l in DuckIntegrator!");
}

// The schema's place is a file URI that a validator can open: three slashes on Linux,
// the "file:/C:/..." form on Windows, blanks and reserved characters encoded in both.
TEST(F2201Rules, SchemaLocationIsAFileUri) {
    struct Case { const char* folder; bool windows; const char* uri; };
    const Case cases[] = {
        {"/tmp/anaf", false, "file:///tmp/anaf/F2201_1.xsd"},
        {"/home/ana/Date ANAF/", false, "file:///home/ana/Date%20ANAF/F2201_1.xsd"},
        {"/srv/a#b", false, "file:///srv/a%23b/F2201_1.xsd"},
        {"C:/Focuvia/Date", true, "file:/C:/Focuvia/Date/F2201_1.xsd"},
        {"C:/Documents and Settings/Ana", true, "file:/C:/Documents%20and%20Settings/Ana/F2201_1.xsd"},
        {"D:/Date/", true, "file:/D:/Date/F2201_1.xsd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(schemaLocation(c.folder, c.windows), c.uri);
        if (!c.windows) EXPECT_EQ(QUrl(c.uri).toLocalFile(), QDir::cleanPath(c.folder) + "/F2201_1.xsd");
    }
}

TEST_F(F2201, TwelveHundredPersonsGiveThreeFiles) {
    insertRegister(fx.db, fx.w(), {registerRows()[0]});
    for (int i = 1; i <= 1200; ++i)
        insertMember(fx.db, fx.w(), i, 1, QString("PERSOANA %1").arg(i, 4, 10, QChar('0')),
                     QString("18001011%1").arg(i, 5, 10, QChar('0')), 0, "membru");
    const QStringList files = run();
    ASSERT_EQ(files.size(), 3);
    const int expected[] = {500, 501, 199};
    for (int k = 0; k < 3; ++k) {
        const auto all = readXml(files[k]);
        EXPECT_EQ(int(named(all, "persoane").size()), expected[k]) << k;
        EXPECT_EQ(all[0].values["Req_id"], QString::number(f2201RequestBase(now) + 1 + k));
    }
    EXPECT_EQ(named(readXml(files[1]), "persoane")[0].values["cif"], "1800101100501");
}

TEST_F(F2201, NoPersonsGiveTheMessage) {
    EXPECT_TRUE(run().isEmpty());
    EXPECT_EQ(op.lastText(), "\rNu aveti nicio persoana pe luna curenta!");
}

}  // namespace
