// Models shipped with faults: an unedited copy in a data folder is replaced at the start,
// an edited one is kept and the office is told once what to correct, and old .xls models
// are reported once.
#include "core/Settings.h"
#include "storage/ModelUpgrades.h"
#include "storage/Tables.h"
#include "support/TestFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::writeFile;

namespace {

// Checks what UpgradeTables does with the model files it finds in a data folder. The fixture
// prepares a folder with its tables and a data version; a test then puts model files there, runs
// upgrade() and compares the returned report with the files left and the number of extractions
// asked for. Whether the office was already told is kept in the setting MODELE under SERVER, which
// outlives a run, so the order of runs within a test matters. Writing "0" there makes the next run
// report again.
QByteArray faultyBytes(const QString& file) {
    QFile f(QStringLiteral(FOCUVIA_TEST_DATA) + "/models_faulty/" + file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray shippedBytes(const QString& file) {
    QFile f(QStringLiteral(FOCUVIA_SOURCE_DIR) + "/resources/files/models/" + file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ModelUpgrades : public ::testing::Test {
protected:
    const Workplace& w() const { return dirs.workplace(); }
    // ASSERT_TRUE needs a function that returns void, and it ends put() alone: after a failed
    // write the test is marked failed but its body goes on.
    void put(const QString& name, const QByteArray& bytes) { ASSERT_TRUE(writeFile(w().dataFile(name), bytes)); }
    bool exists(const QString& name) const { return QFileInfo::exists(w().dataFile(name)); }
    // The callback counts and extracts nothing, so a replaced model stays absent afterwards and a
    // test can see the deletion itself. The count restarts with each call.
    UpgradeReport upgrade() {
        extracted = 0;
        return UpgradeTables(db, w(), [&] { ++extracted; });
    }
    void SetUp() override {
        QDir().mkpath(w().dataFolder);
        CreateMissingTables(db, w());
        // A folder of the current data version: the older versions' model steps stay out.
        ASSERT_TRUE(Settings(w()).write("SERVER", "Versiune", "1.0046"));
    }

    test::TestFolders dirs;
    Database db;
    int extracted = 0;
};

struct FaultyCase {
    const char* file;
    bool told;        // an edited copy is reported
    const char* hint; // a word of what to correct
};

// The hint is read only where told is true, so the rows with false leave it empty.
const FaultyCase kFaulty[] = {
    {"Stat.xlsx", true, "TOTAL GENERAL"},        {"StabilireU.xlsx", true, "[LocArt][Loc]"},
    {"Modificare.rtf", true, "[TipLoc] [Loc]"}, {"Incetare.rtf", true, "[tiploc] [Loc]"},
    {"Respingere.rtf", true, "[tiploc] [Loc]"}, {"Anexa14.xlsx", false, ""},
    {"Anexa15.xlsx", false, ""},                {"Anexa16.xlsx", false, ""},
    {"Anexa17.xlsx", false, ""},                {"Stabilire.rtf", false, ""},
};

// Ties the digests built into the program to real files: both sides are SHA-256 in lower-case hex,
// the form toHex() gives.
TEST_F(ModelUpgrades, FixturesAreTheFaultyShippedVersions) {
    for (const FaultyCase& c : kFaulty) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = faultyBytes(c.file);
        // A fixture that cannot be opened reads as empty, and its digest would say nothing about
        // the model.
        ASSERT_FALSE(bytes.isEmpty());
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        EXPECT_TRUE(faultyModelDigests(c.file).contains(digest));
        // The corrected model shipped now is none of the faulty ones.
        const QString now = QString::fromLatin1(
            QCryptographicHash::hash(shippedBytes(c.file), QCryptographicHash::Sha256).toHex());
        EXPECT_FALSE(faultyModelDigests(c.file).contains(now));
        EXPECT_EQ(currentModelDigest(c.file), now) << "a changed model: change its digest in ModelUpgrades.cpp too";
    }
    // A model without a known faulty version gives empty results from both lookups.
    EXPECT_TRUE(faultyModelDigests("Referat.rtf").isEmpty());
    EXPECT_TRUE(currentModelDigest("Referat.rtf").isEmpty());
}

TEST_F(ModelUpgrades, UnchangedFaultyCopiesAreReplacedEditedOnesKeptAndReportedOnce) {
    for (const FaultyCase& c : kFaulty) {
        SCOPED_TRACE(c.file);
        // A faulty copy as the program wrote it: deleted, the extraction writes the new one.
        put(c.file, faultyBytes(c.file));
        // From the second file on, MODELE already holds "1" from the pass before, and the faulty
        // copy must still go: the mark silences notices, not replacements.
        UpgradeReport r = upgrade();
        EXPECT_FALSE(exists(c.file));
        EXPECT_EQ(r.models.replaced, QStringList{c.file});
        EXPECT_TRUE(r.modelsReplaced);
        EXPECT_EQ(extracted, 1);
        EXPECT_TRUE(r.models.notices.isEmpty());

        // An edited copy: kept; told about it only while the office was not told yet.
        ASSERT_TRUE(Settings(w()).write("SERVER", "MODELE", "0"));
        // One added blank is enough to change the digest, so the copy counts as edited.
        const QByteArray edited = faultyBytes(c.file) + " ";
        put(c.file, edited);
        r = upgrade();
        EXPECT_TRUE(exists(c.file));
        EXPECT_TRUE(r.models.replaced.isEmpty());
        EXPECT_EQ(extracted, 0);
        ASSERT_EQ(r.models.notices.size(), c.told ? 1 : 0);
        if (c.told) {
            const ModelNotice& n = r.models.notices[0];
            EXPECT_EQ(n.file, c.file);
            EXPECT_TRUE(n.message.startsWith(QString("Modelul %1 din folderul de date a fost modificat").arg(c.file)))
                << n.message.toStdString();
            EXPECT_TRUE(n.message.contains(c.hint)) << n.message.toStdString();
            EXPECT_TRUE(n.log.contains(c.file));
            EXPECT_LE(n.log.size(), 120);
        }
        // The mark is set after the run even for a model with told false, where no notice was
        // given.
        EXPECT_EQ(Settings(w()).read("SERVER", "MODELE"), "1");
        EXPECT_TRUE(upgrade().models.notices.isEmpty());  // once
        // Left in place, this edited copy could be reported again in the next pass, which sets
        // MODELE back to "0" and expects at most one notice.
        QFile::remove(w().dataFile(c.file));
    }
}

// No run came before, so the mark cannot be what keeps the report empty. Stabilire.rtf is edited
// but belongs to the models not told about, and Referat.rtf has no digests.
TEST_F(ModelUpgrades, CurrentModelsAndOtherFilesAreLeftAlone) {
    for (const char* f : {"Stat.xlsx", "StabilireU.xlsx", "Modificare.rtf", "Anexa14.xlsx"}) put(f, shippedBytes(f));
    put("Stabilire.rtf", "{\\rtf1 edited}");
    put("Referat.rtf", "{\\rtf1 edited too}");
    const UpgradeReport r = upgrade();
    EXPECT_TRUE(r.models.replaced.isEmpty());
    EXPECT_TRUE(r.models.notices.isEmpty()) << r.models.notices.value(0).message.toStdString();
    EXPECT_EQ(extracted, 0);
    for (const char* f : {"Stat.xlsx", "StabilireU.xlsx", "Modificare.rtf", "Anexa14.xlsx", "Stabilire.rtf", "Referat.rtf"})
        EXPECT_TRUE(exists(f)) << f;
}

TEST_F(ModelUpgrades, FaultyCopyWhateverTheCaseOfItsNameIsReplaced) {
    put("STAT.XLSX", faultyBytes("Stat.xlsx"));
    // The report gives the model's own spelling, not that of the file found.
    EXPECT_EQ(upgrade().models.replaced, QStringList{"Stat.xlsx"});
    EXPECT_FALSE(exists("STAT.XLSX"));
}

TEST_F(ModelUpgrades, OldXlsModelsAreReportedOnceAndKept) {
    put("Stat.xls", "old");
    put("ANEXA15.XLS", "old");
    put("Anexa22.xls", "not a model");
    UpgradeReport r = upgrade();
    // Both old models share one notice, with their names spelled as on the disk; Anexa22.xls is
    // not among them.
    ASSERT_EQ(r.models.notices.size(), 1);
    const ModelNotice& n = r.models.notices[0];
    EXPECT_EQ(n.message,
              "In folderul de date se afla modelele vechi Stat.xls, ANEXA15.XLS.\rProgramul foloseste acum modelele "
              ".xlsx (Stat.xlsx, StabilireU.xlsx, Anexa14.xlsx ... Anexa17.xlsx): modificarile facute in fisierele "
              "vechi trebuie facute din nou in modelele .xlsx.");
    EXPECT_TRUE(n.log.contains("Stat.xls, ANEXA15.XLS"));
    EXPECT_LE(n.log.size(), 120);
    EXPECT_TRUE(exists("Stat.xls"));
    EXPECT_TRUE(upgrade().models.notices.isEmpty());
    // An older program started in between does not bring the notice back: the mark stays.
    ASSERT_TRUE(Settings(w()).write("SERVER", "Versiune", "1.0040"));
    EXPECT_TRUE(upgrade().models.notices.isEmpty());
}

TEST_F(ModelUpgrades, FreshFolderIsToldNothing) {
    const UpgradeReport r = upgrade();
    EXPECT_TRUE(r.models.notices.isEmpty());
    EXPECT_TRUE(r.models.replaced.isEmpty());
    // The mark is set although there was nothing to tell.
    EXPECT_EQ(Settings(w()).read("SERVER", "MODELE"), "1");
}

}  // namespace
