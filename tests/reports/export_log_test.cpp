// Every export that takes personal data out leaves one change-log entry naming the output,
// the month, how many applications or persons it lists and where it went.
#include "reports/agency/AgencyCommon.h"
#include "reports/agency/AjpisReport.h"
#include "reports/agency/AnpisExport.h"
#include "reports/agency/BacauReport.h"
#include "reports/agency/F2201Export.h"
#include "reports/lists/Lists.h"
#include "reports/statement/PaymentStatement.h"
#include "reports/suppliers/SupplierReports.h"
#include "reports/treasury/TreasuryReport.h"
#include "reports/AgencyFixture.h"
#include "storage/ChangeLog.h"
#include "support/FakeOperator.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::test;

namespace {

QStringList logEntries(Database& db, const Workplace& w) {
    QStringList out;
    const ResultSet rs = db.query("SELECT ACTIUNE FROM " + Database::table(w.table("Log")) + " ORDER BY IDLOG");
    for (int r = 0; r < rs.rowCount(); ++r) out << rs.text(r, "ACTIUNE");
    return out;
}

void insertMember(Database& db, const Workplace& w, qint64 nrom, qint64 nrcrt, const QString& name, const QString& cnp,
                  const QString& calitate) {
    db.exec("INSERT INTO " + Database::table(w.table("Oameni")) +
                " (NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE) VALUES (?, ?, ?, ?, ?, ?)",
            {nrom, nrcrt, name, cnp, 0.0, calitate});
}

struct ExportCase {
    const char* name;
    // Runs the export; returns the destination the entry must name.
    std::function<QString(AgencyFixture&, FakeOperator&)> run;
    const char* expected;  // the entry up to " -> "
};

QString out(AgencyFixture& fx, const char* name) {
    const QString p = fx.folders.path(name);
    QDir().mkpath(p);
    return p;
}

const std::vector<ExportCase>& cases() {
    static const std::vector<ExportCase> all = {
        // Total above zero in December: ALBU, BARBU, COSMA, DINU (stopped), ENE, GHEORGHE.
        {"Anpis",
         [](AgencyFixture& fx, FakeOperator& op) {
             agency::AnpisInput in{kDec2023, "12.2023", out(fx, "anpis")};
             EXPECT_FALSE(agency::exportAnpisXml(fx.db, fx.w(), fx.settings, op, in).isEmpty());
             return in.folder;
         },
         "Export XML ANPIS luna 12.2023: 6 cereri"},
        // The adult members of the active applications: ALBU ION, ALBU MARIA, COSMA DAN.
        {"F2201",
         [](AgencyFixture& fx, FakeOperator& op) {
             const QString folder = out(fx, "anaf");
             EXPECT_FALSE(agency::exportF2201(fx.db, fx.w(), "12345678", op, kDec2023, [&] { return folder; },
                                              QDateTime(QDate(2024, 5, 15), QTime(12, 0)))
                              .isEmpty());
             return folder;
         },
         "Export XML F2201 luna 12.2023: 3 persoane"},
        // The period's active titulars: ALBU (both months), BARBU, COSMA, ENE, GHEORGHE, and
        // ANDREI in Anexa 17 only.
        {"Ajpis",
         [](AgencyFixture& fx, FakeOperator& op) {
             agency::AjpisInput in;
             in.monthKey = kDec2023;
             in.monthText = "12.2023";
             in.period = {QDate(2023, 11, 1), QDate(2023, 12, 31)};
             in.reportFolder = agency::prepareReportFolder(op, fx.folders.path("ajpis")).value_or(QString());
             in.templates.folder = AgencyFixture::templates();
             agency::buildAjpisPackage(fx.db, fx.w(), fx.settings, op, in);
             return in.reportFolder;
         },
         "Export Raport AJPIS luna 12.2023: 6 persoane"},
        {"Bacau",
         [](AgencyFixture& fx, FakeOperator& op) {
             agency::BacauInput in;
             in.monthKey = kDec2023;
             in.monthText = "12.2023";
             in.reportFolder = agency::prepareReportFolder(op, fx.folders.path("bacau")).value_or(QString());
             in.templates.folder = AgencyFixture::templates();
             agency::buildBacauPackage(fx.db, fx.w(), fx.settings, op, in);
             return in.reportFolder;
         },
         "Export Raport AJPIS Bacau luna 12.2023: 6 persoane"},
        // Aid of an electricity supplier: ALBU, BARBU, ENE, GHEORGHE; supplements of BARBU and ALBU.
        {"Suppliers",
         [](AgencyFixture& fx, FakeOperator& op) {
             const QString folder = agency::prepareReportFolder(op, fx.folders.path("furn"), "Raport Furnizori",
                                                                suppliers::kAjpisFolder)
                                        .value_or(QString());
             suppliers::PackageInput in{kDec2023, "12.2023", folder, {AgencyFixture::templates()}};
             suppliers::buildSupplierPackage(fx.db, fx.w(), fx.settings, op, in);
             return folder;
         },
         "Export Raport Furnizori luna 12.2023: 4 persoane"},
        // ELECTRICA FURNIZARE: the aid of ALBU, BARBU and ENE, the supplement of BARBU.
        {"Eon",
         [](AgencyFixture& fx, FakeOperator& op) {
             const QString folder = agency::prepareReportFolder(op, fx.folders.path("eon"), "Raport E-ON",
                                                                suppliers::kEonFolder)
                                        .value_or(QString());
             suppliers::EonInput in{kDec2023, "12.2023", folder, "ELECTRICA FURNIZARE", {AgencyFixture::templates()}};
             suppliers::buildEonWorkbooks(fx.db, fx.w(), fx.settings, op, in);
             return folder;
         },
         "Export Raport E-On ELECTRICA FURNIZARE luna 12.2023: 3 persoane"},
        // The one approved wood supplement (COSMA's is a modified application, not paid).
        {"Treasury",
         [](AgencyFixture& fx, FakeOperator& op) {
             const QString folder = treasury::prepareFolder(op, fx.folders.path("trez")).value_or(QString());
             treasury::Input in{kDec2023, QDate(2024, 3, 5), {}, folder, {AgencyFixture::templates()}};
             treasury::buildTreasuryPackage(fx.db, fx.w(), fx.settings, op, in);
             return folder;
         },
         "Export Raport Trezorerie luna 12.2023: 1 cereri"},
        // The members of ALBU's application, the only active one with the aid mark and members.
        {"PersonsAges",
         [](AgencyFixture& fx, FakeOperator&) {
             return lists::buildPersonsAges(fx.db, fx.w(), kDec2023, {AgencyFixture::templates()});
         },
         "Export Lista persoanelor si varsta luna 12.2023: 2 persoane"},
        // ALBU's two members, COSMA's one, and BARBU, ENE, GHEORGHE, ANDREI without members.
        {"MembersSituation",
         [](AgencyFixture& fx, FakeOperator&) {
             return lists::buildMembersSituation(fx.db, fx.w(), kDec2023, {AgencyFixture::templates()});
         },
         "Export Situatia membrilor luna 12.2023: 7 persoane"},
        {"RiskControl",
         [](AgencyFixture& fx, FakeOperator&) {
             lists::ControlInput in{kDec2023, "CLUJ", "CJ", "SAT NOU", "12", 2023};
             return lists::buildRiskControl(fx.db, fx.w(), in, {AgencyFixture::templates()});
         },
         "Export Control bazat pe profilul de risc luna 12.2023: 6 cereri"},
        // Every member of the month, any status: ALBU ION, ALBU MARIA, COSMA DAN, FLOREA IOANA.
        {"PersonsDbf",
         [](AgencyFixture& fx, FakeOperator& op) {
             const QString file = out(fx, "dbf") + "/persoane.dbf";
             EXPECT_TRUE(lists::exportPersonsDbf(fx.db, fx.w(), op, kDec2023, file));
             return file;
         },
         "Export DBF persoane luna 12.2023: 4 persoane"},
        // Approved and modified: ALBU, BARBU, COSMA, ENE, GHEORGHE and the wood supplement.
        {"PaymentStatement",
         [](AgencyFixture& fx, FakeOperator&) {
             return statement::buildPaymentStatement(fx.db, fx.w(), fx.settings, kDec2023, statement::Selection{});
         },
         "Export Situatie plati luna 12.2023: 6 cereri"},
    };
    return all;
}

class ExportLog : public testing::TestWithParam<ExportCase> {};

TEST_P(ExportLog, OneEntryWithCountAndDestination) {
    AgencyFixture fx;
    FakeOperator op;
    std::vector<RegisterRow> rows = registerRows();
    rows.push_back({10, kDec2023, "ANDREI PAUL", "1700101123451", 2, 500, "", 100.75, 0, 0, 0, 0, 0, 0, "APROBAT", "",
                    "", "", "30", "2023-11-20"});
    insertRegister(fx.db, fx.w(), rows);
    insertMember(fx.db, fx.w(), 1, 1, "ALBU ION", "1800101123456", "beneficiar");
    insertMember(fx.db, fx.w(), 2, 1, "ALBU MARIA", "2820101123456", "sotie");
    insertMember(fx.db, fx.w(), 3, 3, "COSMA DAN", "1750303123456", "beneficiar");
    insertMember(fx.db, fx.w(), 4, 7, "FLOREA IOANA", "2900606123456", "beneficiar");
    AddLog(fx.db, fx.w(), "Pornire program");
    const QStringList before = logEntries(fx.db, fx.w());

    const QString destination = GetParam().run(fx, op);
    ASSERT_FALSE(destination.isEmpty());
    const QStringList after = logEntries(fx.db, fx.w());
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.mid(0, before.size()), before);
    const QString expected =
        (QString(GetParam().expected) + " -> " + QDir::toNativeSeparators(destination)).left(kLogActionWidth);
    EXPECT_EQ(after.last(), expected);
}

INSTANTIATE_TEST_SUITE_P(Exports, ExportLog, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<ExportCase>& i) { return std::string(i.param.name); });

TEST(ExportLogText, MonthLeftOutWhenEmptyAndCutToTheColumn) {
    EXPECT_EQ(ExportLogText("XML ANPIS", "03.2024", 412, "cereri", "/home/ana/Rapoarte"),
              "Export XML ANPIS luna 03.2024: 412 cereri -> " + QDir::toNativeSeparators("/home/ana/Rapoarte"));
    EXPECT_EQ(ExportLogText("salvare date", {}, 7, "cereri", "/media/stick/a.VX3"),
              "Export salvare date: 7 cereri -> " + QDir::toNativeSeparators("/media/stick/a.VX3"));
    const QString longText = ExportLogText("XML ANPIS", "03.2024", 1, "cereri", "/" + QString(300, 'x'));
    EXPECT_EQ(longText.size(), kLogActionWidth);
    // the destination as the system writes it (Windows: with backslashes)
    EXPECT_TRUE(longText.startsWith("Export XML ANPIS luna 03.2024: 1 cereri -> " + QDir::toNativeSeparators("/xxx")));
}

}  // namespace
