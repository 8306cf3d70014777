// Sealed months: the seal printed on the payment statement and in the AJPIS package is the
// one `focuvia-tool verify --seal` prints; a change through the program asks the
// administrator password and is logged field by field, while the seal stays valid; a
// change behind the program's back (focuvia-tool sql) is reported; a backup and restore
// keep the seal valid; focuvia-tool refuses to change a sealed month without the password
// on its standard input.
#include "applications/register/ApplicationEditor.h"
#include "applications/register_fixture.h"
#include "applications/seal/Seal.h"
#include "periods/months/Months.h"
#include "reports/statement/PaymentStatement.h"
#include "safety/admin/Password.h"
#include "support/ToolProcess.h"
#include "xlsx/ReadBack.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>

using namespace focuvia;
using namespace focuvia::test;

namespace {

const QString kPassword = "Primaria#2023";

// focuvia-tool with a line on its standard input.
ToolRun runToolWithInput(const QStringList& args, const QString& input) {
    ToolRun r;
    QProcess p;
    p.start(toolPath(), args);
    if (!p.waitForStarted(60000)) return r;
    p.write(input.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) return r;
    if (p.exitStatus() == QProcess::NormalExit) r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.lines = r.out.split('\n', Qt::SkipEmptyParts);
    return r;
}

class MonthSeal : public ::testing::Test {
protected:
    RegisterData d;
    QString folder() const { return d.w().dataFolder; }

    void SetUp() override {
        ASSERT_TRUE(d.settings.write("INIT", "WIN", admin::hashAdminPassword(kPassword)));
        d.store(1, d.key(), "POPESCU ION", cnp12("180010122114"), 12);
        d.store(2, d.key(), "IONESCU MARIA", cnp12("285031504001"), 13, "APROBAT", 5, 250);
        d.store(3, d.key() - 1, "VASILE DAN", cnp12("190020304005"), 12);  // October: never sealed
        d.member(10, 1, "POPESCU ION", cnp12("180010122114"), 400);
        d.member(11, 1, "POPESCU ANA", cnp12("285031504001"), 200, "sot/sotie");
        d.member(20, 2, "IONESCU MARIA", cnp12("285031504001"), 600);
    }
    // Seals November through the tool; its first digits.
    QString sealByTool() {
        const ToolRun r = runToolWithInput({"seal", folder(), "--month", d.month, "--password-stdin"}, kPassword + "\n");
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.lines.value(0).startsWith("Sigiliu luna: ")) << r.out.toStdString();
        return r.lines.value(0).mid(QString("Sigiliu luna: ").size());
    }
    QString verifySealDigits() {
        const ToolRun r = runTool({"verify", folder(), "--seal"});
        EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
        const QString line = r.lines.value(0);
        const int at = int(line.indexOf("Sigiliu luna: "));
        return at < 0 ? QString() : line.mid(at + 14, seal::kPrintedDigits);
    }
    QStringList monthLog() {
        QStringList out;
        for (const QString& t : d.logTexts())
            if (t.startsWith("Modificare in luna inchisa")) out << t;
        return out;
    }
};

TEST_F(MonthSeal, PrintedDigitsAreThoseOfVerifySeal) {
    const QString printedByTool = sealByTool();
    ASSERT_EQ(printedByTool.size(), 12);
    EXPECT_EQ(verifySealDigits(), printedByTool);
    EXPECT_TRUE(d.logTexts().last().startsWith("Inchidere luna 11.2023: sigiliu " + printedByTool));

    // The payment statement as a spreadsheet reader sees it.
    FOCUVIA_LINUX_ONLY("reads the workbooks back with python3 (openpyxl)");
    QFile::copy(QString(FOCUVIA_SOURCE_DIR) + "/resources/files/models/Stat.xlsx", d.w().dataFile("Stat.xlsx"));
    const QString made = statement::buildPaymentStatement(d.db, d.w(), d.settings, d.key(), statement::Selection{});
    const ReadBack rb = readWithOpenpyxl(made);
    ASSERT_TRUE(rb.error.isEmpty()) << rb.error.toStdString();
    QStringList sealCells;
    for (const QString& sheet : rb.sheetNames())
        for (const QJsonValue v : rb.sheet(sheet)["cells"].toObject())
            if (v.isString() && v.toString().startsWith("Sigiliu luna: ")) sealCells << v.toString();
    ASSERT_FALSE(sealCells.isEmpty());
    for (const QString& c : sealCells) EXPECT_EQ(c, "Sigiliu luna: " + printedByTool);

    // The AJPIS package of the month carries the same digits.
    for (const char* m : {"Anexa14.xlsx", "Anexa15.xlsx", "Anexa16.xlsx", "Anexa17.xlsx"})
        QFile::copy(QString(FOCUVIA_SOURCE_DIR) + "/resources/files/models/" + m, d.w().dataFile(m));
    const QString out = d.folders.path("ajpis");
    const ToolRun ajpis = runTool({"ajpis", folder(), "--from", "01.11.2023", "--to", "30.11.2023", "--out", out});
    ASSERT_EQ(ajpis.code, 0) << ajpis.err.toStdString();
    QFile sealFile(out + "/ELECTRICA_AJPIS/Sigiliu_11_2023.txt");  // the package folder the tool lists
    ASSERT_TRUE(sealFile.open(QIODevice::ReadOnly)) << ajpis.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(sealFile.readAll()).startsWith("Sigiliu luna: " + printedByTool + "\r\n"));

    // October is not sealed: its statement carries no seal.
    const QString october =
        statement::buildPaymentStatement(d.db, d.w(), d.settings, d.key() - 1, statement::Selection{});
    const ReadBack plain = readWithOpenpyxl(october);
    for (const QString& sheet : plain.sheetNames())
        for (const QJsonValue v : plain.sheet(sheet)["cells"].toObject())
            EXPECT_FALSE(v.isString() && v.toString().startsWith("Sigiliu luna")) << v.toString().toStdString();
}

TEST_F(MonthSeal, SealCommandNeedsThePasswordOnStandardInput) {
    // No password given, a wrong one, and the password as an argument: nothing is sealed.
    EXPECT_EQ(runToolWithInput({"seal", folder(), "--month", d.month}, kPassword + "\n").code, 1);
    EXPECT_EQ(runToolWithInput({"seal", folder(), "--month", d.month, "--password-stdin"}, "gresita\n").code, 1);
    EXPECT_EQ(runTool({"seal", folder(), "--month", d.month, kPassword}).code, 2);
    EXPECT_FALSE(seal::isSealed(d.settings, d.key()));
    for (const QString& t : d.logTexts()) EXPECT_FALSE(t.contains(kPassword));
}

TEST_F(MonthSeal, ChangeThroughTheEditorAsksThePasswordAndIsLogged) {
    ASSERT_TRUE(seal::sealMonth(d.db, d.w(), d.settings, d.key()));
    const QString before = seal::storedSeal(d.settings, d.month)->printed();
    reg::EditorMemory memory;
    {
        // A wrong password: the editor stays open and nothing is written.
        reg::ApplicationEditor editor(d.env, memory);
        ASSERT_TRUE(editor.openExisting(1));
        editor.form().adresa = "STR. NOUA 2";
        d.op.texts = {QString("gresita")};
        EXPECT_FALSE(editor.save());
        EXPECT_EQ(d.op.messages.back().text, "PAROLA INCORECTA !");
        EXPECT_EQ(d.all("Cereri", "NRCRT").text(0, "ADRESA"), "STR. MARE NR. 1");
    }
    reg::ApplicationEditor editor(d.env, memory);
    ASSERT_TRUE(editor.openExisting(1));
    editor.form().adresa = "STR. NOUA 2";
    editor.form().nrLuni = "4";  // and the save recomputes the aid: 4 x 450 (300 lei a member)
    d.op.texts = {kPassword};
    ASSERT_TRUE(editor.save());
    ASSERT_TRUE(reg::writeChangedApplication(editor));
    EXPECT_EQ(monthLog().join("\n").toStdString(),
              QStringList({"Modificare in luna inchisa 11.2023: cererea 12, ADRESA STR. MARE NR. 1 -> STR. NOUA 2",
                           "Modificare in luna inchisa 11.2023: cererea 12, CUANTUM 500.00 -> 450.00",
                           "Modificare in luna inchisa 11.2023: cererea 12, NR_LUNI 5 -> 4",
                           "Modificare in luna inchisa 11.2023: cererea 12, TOTAL 2500.00 -> 1800.00"})
                  .join("\n")
                  .toStdString());
    // A member changed in the same session: the password is not asked again.
    reg::MemberInput in{"POPESCU ANA", cnp12("285031504001"), "250", 1};
    d.op.texts.clear();
    ASSERT_TRUE(editor.changeMember(11, in));
    EXPECT_EQ(monthLog().last(), "Modificare in luna inchisa 11.2023: cererea 12, membrul POPESCU ANA, VENIT 200.00 -> 250.00");
    // The program's own change renews the seal: nothing is reported as changed outside.
    const ToolRun verify = runTool({"verify", folder(), "--seal"});
    EXPECT_EQ(verify.code, 0) << verify.out.toStdString();
    EXPECT_NE(seal::storedSeal(d.settings, d.month)->printed(), before);
}

TEST_F(MonthSeal, BulkChangesOfASealedMonthAskThePassword) {
    ASSERT_TRUE(seal::sealMonth(d.db, d.w(), d.settings, d.key()));
    // The tool's recalculation refuses without the password and goes ahead with it.
    d.db.exec("UPDATE " + d.env.cereri() + " SET CUANTUM=0, TOTAL=0 WHERE NRCRT=2");  // behind the program
    const QString digestBefore = seal::storedSeal(d.settings, d.month)->digest;
    ASSERT_TRUE(seal::storedSeal(d.settings, d.month));
    ToolRun r = runTool({"recalc", folder()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Luna 11.2023 este inchisa")) << r.err.toStdString();
    EXPECT_EQ(d.all("Cereri", "NRCRT").number(1, "TOTAL"), 0);
    r = runToolWithInput({"recalc", folder(), "--password-stdin"}, kPassword + "\n");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_GT(d.all("Cereri", "NRCRT").number(1, "TOTAL"), 0);
    EXPECT_TRUE(monthLog().join("\n").contains("cererea 13, TOTAL 0.00 -> ")) << monthLog().join("\n").toStdString();
    // The month had been changed behind the program: the recalculation does not seal that.
    EXPECT_TRUE(r.err.contains("Luna 11.2023 a fost modificata in afara programului")) << r.err.toStdString();
    EXPECT_EQ(seal::storedSeal(d.settings, d.month)->digest, digestBefore);
    EXPECT_EQ(runTool({"verify", folder(), "--seal"}).code, 1);
    // Sealed again knowingly, the month's next change renews the seal.
    ASSERT_TRUE(seal::sealMonth(d.db, d.w(), d.settings, d.key()));

    // Numbering the dispositions: refused without the password, logged with it.
    const QStringList number{"number", folder(), "--from", "1", "--to", "99", "--first", "7", "--date", "01.12.2023"};
    r = runTool(number);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(d.all("Cereri", "NRCRT").text(0, "NR_DISP").isEmpty());
    r = runToolWithInput(QStringList(number) << "--password-stdin", kPassword + "\n");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(d.all("Cereri", "NRCRT").text(0, "NR_DISP"), "7");
    EXPECT_TRUE(monthLog().contains("Modificare in luna inchisa 11.2023: cererea 12, NR_DISP - -> 7"))
        << monthLog().join("\n").toStdString();
    EXPECT_EQ(runTool({"verify", folder(), "--seal"}).code, 0);

    // Deleting the month: a wrong password keeps everything; the right one deletes the
    // rows, logs each application and takes the seal away with them.
    months::writeMonthList(d.w(), {"11.2023", "10.2023"});
    months::MonthWindowModel model(d.w(), d.settings, d.db, d.op);
    model.open();
    model.select(0);
    d.op.answers = {ResultDa, ResultDa};
    d.op.texts = {QString("gresita")};
    EXPECT_FALSE(model.deleteSelected());
    EXPECT_EQ(d.db.scalar("SELECT COUNT(*) FROM " + d.env.cereri() + " WHERE LUNACRT=?", {d.key()}).toInt(), 2);
    d.op.answers = {ResultDa, ResultDa};
    d.op.texts = {kPassword};
    EXPECT_TRUE(model.deleteSelected());
    EXPECT_EQ(d.db.scalar("SELECT COUNT(*) FROM " + d.env.cereri() + " WHERE LUNACRT=?", {d.key()}).toInt(), 0);
    EXPECT_TRUE(monthLog().contains("Modificare in luna inchisa 11.2023: cererea 12 stearsa (POPESCU ION)"));
    EXPECT_FALSE(seal::isSealed(d.settings, d.key()));
}

TEST_F(MonthSeal, ChangeBehindTheProgramIsDetected) {
    ASSERT_TRUE(seal::sealMonth(d.db, d.w(), d.settings, d.key()));
    EXPECT_EQ(runTool({"verify", folder(), "--seal"}).code, 0);
    // A change in another month moves the tables' marks but leaves November whole.
    ASSERT_EQ(runTool({"sql", folder(), "UPDATE Cereri SET ADRESA='ALTA' WHERE NRCRT=3"}).code, 0);
    EXPECT_TRUE(seal::quickCheckSeals(d.db, d.w(), d.settings).needsFull);
    EXPECT_EQ(runTool({"verify", folder(), "--seal"}).code, 0);

    ASSERT_EQ(runTool({"sql", folder(), "UPDATE Oameni SET VENIT=1 WHERE NROM=20"}).code, 0);
    ToolRun r = runTool({"verify", folder(), "--seal"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("eroare: Luna 11.2023 a fost modificata in afara programului")) << r.out.toStdString();
    r = runTool({"verify", folder(), "--month", "10.2023"});  // the check of any month lists it too
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("Luna 11.2023 a fost modificata in afara programului")) << r.out.toStdString();
    EXPECT_TRUE(seal::quickCheckSeals(d.db, d.w(), d.settings).changedMonths.isEmpty());  // counts still agree

    ASSERT_EQ(runTool({"sql", folder(), "DELETE FROM Cereri WHERE NRCRT=2"}).code, 0);
    EXPECT_EQ(seal::quickCheckSeals(d.db, d.w(), d.settings).changedMonths.join(",").toStdString(), "11.2023");

    // A hand-edited seal is reported as unreadable, not taken for a valid one.
    ASSERT_TRUE(d.settings.write(seal::kSealSection, "12.2023", "nu-i sigiliu"));
    r = runTool({"verify", folder(), "--seal", "--month", "12.2023"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("Sigiliul lunii 12.2023 din Focuvia.set nu se poate citi")) << r.out.toStdString();
}

TEST_F(MonthSeal, BackupAndRestoreKeepTheSealValid) {
    const QString printed = sealByTool();
    const QString archive = d.folders.path("copie.VX3");
    ToolRun r = runTool({"backup", folder(), archive});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The folder is damaged and the seal removed after the backup; the restore brings both back.
    ASSERT_EQ(runTool({"sql", folder(), "UPDATE Cereri SET TOTAL=1 WHERE NRCRT=1"}).code, 0);
    ASSERT_TRUE(seal::removeSeal(d.settings, d.month));
    r = runTool({"restore", folder(), archive});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    d.db.reset();
    EXPECT_EQ(verifySealDigits(), printed);
    EXPECT_EQ(d.all("Cereri", "NRCRT").number(0, "TOTAL"), 2500);
}

// The change lines for added, deleted and changed rows.
TEST(MonthSealChanges, DescribesEveryKindOfChange) {
    seal::MonthRows before, after;
    before.applications[1] = {{"NRCRT", "1"}, {"NR_CERE", "12"}, {"SUBSEMN", "POPESCU ION"}, {"TOTAL", "2000.00"}};
    before.applications[2] = {{"NRCRT", "2"}, {"NR_CERE", "13"}, {"SUBSEMN", "IONESCU MARIA"}};
    before.members[10] = {{"NROM", "10"}, {"NRCRT", "1"}, {"TITULAR", "POPESCU ANA"}, {"VENIT", "200.00"}};
    after.applications[1] = {{"NRCRT", "1"}, {"NR_CERE", "12"}, {"SUBSEMN", "POPESCU ION"}, {"TOTAL", "1750.00"},
                             {"NR_DISP", "7"}};
    after.applications[3] = {{"NRCRT", "3"}, {"NR_CERE", "14"}, {"SUBSEMN", "VASILE DAN"}};
    after.members[11] = {{"NROM", "11"}, {"NRCRT", "1"}, {"TITULAR", "POPESCU IOANA"}};
    EXPECT_EQ(seal::describeChanges("11.2023", before, after).join("\n").toStdString(),
              QStringList({"Modificare in luna inchisa 11.2023: cererea 12, NR_DISP - -> 7",
                           "Modificare in luna inchisa 11.2023: cererea 12, TOTAL 2000.00 -> 1750.00",
                           "Modificare in luna inchisa 11.2023: cererea 13 stearsa (IONESCU MARIA)",
                           "Modificare in luna inchisa 11.2023: cererea 14 adaugata (VASILE DAN)",
                           "Modificare in luna inchisa 11.2023: cererea 12, membrul POPESCU ANA sters",
                           "Modificare in luna inchisa 11.2023: cererea 12, membrul POPESCU IOANA adaugat"})
                  .join("\n")
                  .toStdString());
}

}  // namespace
