// Backups of the data folder: what an archive holds, the save on demand and at closing,
// the restore with DataBAK, backup mode, and damaged archives that change nothing.
#include "periods/import/Vx3Archive.h"
#include "safety/backup/Backup.h"
#include "safety/backup/Retention.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::FakeOperator;
using focuvia::test::readFile;
using focuvia::test::TestFolders;
using focuvia::test::writeFile;

namespace {

// A small dBase III table whose header says it has a production index (byte 28).
QByteArray tableBytes(const QByteArray& rows) {
    QByteArray h(32, 0);
    h[0] = 0x03;
    h[4] = char(rows.size() / 11);
    h[8] = char(32 + 32 + 1);
    h[10] = 11;
    h[28] = 1;
    QByteArray f(32, 0);
    f.replace(0, 4, "NAME");
    f[11] = 'C';
    f[16] = 10;
    return h + f + "\r" + rows + "\x1A";
}

QMap<QString, QByteArray> folderFiles(const QString& folder) {
    QMap<QString, QByteArray> m;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        m.insert(fi.fileName(), readFile(fi.absoluteFilePath()));
    return m;
}

// The data folder of the cases below.
void fillDataFolder(const Workplace& w) {
    ASSERT_TRUE(writeFile(w.dataFolder + "/Cereri.dbf", tableBytes(" POPESCU    IONESCU  ")));
    ASSERT_TRUE(writeFile(w.dataFolder + "/Oameni.dbf", tableBytes(" ANA       ")));
    ASSERT_TRUE(writeFile(w.dataFolder + "/LOG.DBF", tableBytes("")));
    ASSERT_TRUE(writeFile(w.dataFolder + "/Focuvia.set", "[INDEX]\r\nNRCRT=3\r\n"));
    ASSERT_TRUE(writeFile(w.dataFolder + "/Cereri.mdx", "index"));
    ASSERT_TRUE(writeFile(w.dataFolder + "/Gol.txt", ""));
    QDir().mkpath(w.dataFolder + "/Sub");
}

QString makeArchive(const TestFolders& tf, const QMap<QString, QByteArray>& files, const QString& name) {
    const QString src = tf.path("src-" + name);
    QDir().mkpath(src);
    QStringList paths;
    for (auto it = files.begin(); it != files.end(); ++it) {
        writeFile(src + "/" + it.key(), it.value());
        paths << src + "/" + it.key();
    }
    const QString archive = tf.path(name);
    vx3::writeArchive(paths, archive);
    return archive;
}

}  // namespace

// An archive holds every non-empty file of the data folder but the index files, with
// byte 28 of every table cleared and nothing else changed; the data folder keeps its own.
TEST(Backup, SaveDataToHoldsTheDataFilesWithoutIndexes) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    fillDataFolder(w);
    const auto before = folderFiles(w.dataFolder);
    FakeOperator op;
    const QString archive = tf.path("Temp/out.sav");
    ASSERT_TRUE(backup::SaveDataTo(w, op, archive));
    EXPECT_TRUE(op.messages.empty()) << op.lastText().toStdString();
    EXPECT_EQ(op.progressTexts, (QStringList{"Pregatesc datele...", "Salvez datele..."}));

    const auto r = vx3::unpack(archive, tf.path("back"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const auto back = folderFiles(tf.path("back"));
    EXPECT_EQ(back.keys(), (QStringList{"Cereri.dbf", "Focuvia.set", "LOG.DBF", "Oameni.dbf"}));
    for (auto it = back.begin(); it != back.end(); ++it) {
        QByteArray expected = before.value(it.key());
        if (it.key().endsWith(".dbf", Qt::CaseInsensitive)) {
            EXPECT_EQ(it.value()[28], 0) << it.key().toStdString();
            expected[28] = 0;
        }
        EXPECT_EQ(it.value(), expected) << it.key().toStdString();
    }
    EXPECT_EQ(folderFiles(w.dataFolder), before);
    // The snapshot is gone.
    EXPECT_TRUE(QDir(w.tempFolder).entryList({"SaveRA*"}, QDir::Dirs).isEmpty());
}

// A save into a folder whose name holds ș and ț (the office's "Salvări" on a share), first
// as a new archive, then over the earlier one of that name: each time the archive holds the
// data folder as it was then, and no partial file stays beside it.
TEST(Backup, SaveDataToANameWithDiacriticsAndOverTheEarlierArchive) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    fillDataFolder(w);
    const QString archive = tf.path(QString::fromUtf8("Salvări ș ț/Asistență.VX3"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(archive).absolutePath()));
    const struct {
        const char* round;
        QByteArray people;
    } rounds[] = {{"new", " ANA       "}, {"over the earlier one", " ANA       MARIA     "}};
    for (const auto& c : rounds) {
        ASSERT_TRUE(writeFile(w.dataFolder + "/Oameni.dbf", tableBytes(c.people)));
        FakeOperator op;
        ASSERT_TRUE(backup::SaveDataTo(w, op, archive)) << c.round << ": " << op.lastText().toStdString();
        EXPECT_FALSE(QFile::exists(archive + ".partial")) << c.round;
        const QString back = tf.path(QString("back-") + c.round);
        const auto r = vx3::unpack(archive, back);
        ASSERT_TRUE(r.ok) << c.round << ": " << r.error.toStdString();
        QByteArray expected = tableBytes(c.people);
        expected[28] = 0;  // the archive's tables have no production index
        EXPECT_EQ(readFile(back + "/Oameni.dbf"), expected) << c.round;
    }
}

// A save that cannot be written reports the error and leaves no file behind.
TEST(Backup, SaveDataToReportsAWriteFailure) {
    TestFolders tf;
    fillDataFolder(tf.workplace());
    FakeOperator op;
    const QString archive = tf.path("no/such/folder/out.sav");
    EXPECT_FALSE(backup::SaveDataTo(tf.workplace(), op, archive));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Salvare");
    EXPECT_TRUE(op.messages[0].text.startsWith("\rNu pot crea arhiva")) << op.lastText().toStdString();
    EXPECT_FALSE(QFile::exists(archive));

    TestFolders empty;
    FakeOperator op2;
    EXPECT_FALSE(backup::SaveDataTo(empty.workplace(), op2, empty.path("Temp/x.sav")));
    EXPECT_EQ(op2.lastText(), "Nu pot scrie pe harddisk!!");
}

// The save on demand: the data folder is refused, an existing save is replaced only after
// Da, the default extension is added, and the remote copy is offered after success.
TEST(Backup, SaveOnDemand) {
    struct Case {
        const char* what;
        QString target;           // relative to the test root; "DATA/" is the data folder
        bool exists;
        std::deque<int> answers;  // replace question, completion message, remote question
        bool saved;
        QString lastText;
        bool sentRemote;
    };
    const std::vector<Case> cases = {
        {"new file", "saves/a.VX3", false, {ResultOK, ResultDa}, true, "\rDoriti sa transmiteti salvarea si pe Server?", true},
        {"no extension", "saves/b", false, {ResultOK, ResultNu}, true, "\rDoriti sa transmiteti salvarea si pe Server?", false},
        {"replace after Da", "saves/c.VX3", true, {ResultDa, ResultOK, ResultNu}, true,
         "\rDoriti sa transmiteti salvarea si pe Server?", false},
        {"kept after Nu", "saves/d.VX3", true, {ResultNu}, false, "", false},
        {"data folder refused", "DATA/e.VX3", false, {}, false, "\rNu puteti salva aici!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolders tf;
        fillDataFolder(tf.workplace());
        QString target = c.target;
        target.replace("DATA/", "Data/");
        target = tf.path(target);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (c.exists) ASSERT_TRUE(writeFile(target, "old save"));
        FakeOperator op;
        op.saveFiles = {c.target.startsWith("DATA/") ? tf.path("Data/e.VX3") : target};
        op.answers = c.answers;
        QString sent;
        EXPECT_EQ(backup::SaveOnDemand(tf.workplace(), op, [&](const QString& p) { sent = p; }), c.saved)
            << op.lastText().toStdString();
        const QString written = QFileInfo(target).suffix().isEmpty() ? target + ".VX3" : target;
        if (c.saved) {
            EXPECT_TRUE(vx3::verify(written).ok);
            EXPECT_EQ(vx3::verify(written).entries.size(), 4);
            EXPECT_EQ(op.messages.at(op.messages.size() - 2).text, "\rSalvare incheiata cu succes !");
        } else if (c.exists) {
            EXPECT_EQ(readFile(target), "old save");
        } else {
            EXPECT_FALSE(QFile::exists(written));
        }
        if (c.exists) EXPECT_EQ(op.messages.at(0).text, "\rVreti sa inlocuiti salvarea " + target + "?");
        if (!c.lastText.isEmpty()) EXPECT_EQ(op.lastText(), c.lastText);
        EXPECT_EQ(!sent.isEmpty(), c.sentRemote);
        EXPECT_EQ(op.unansweredQuestions, 0);
        EXPECT_TRUE(QDir(tf.workplace().tempFolder + "/TmpFocuvia").entryList(QDir::Files).isEmpty());
    }
}

// A restore replaces the data folder by the archive's files and keeps the replaced ones
// in DataBAK; a second restore empties DataBAK first.
TEST(Backup, RestoreKeepsTheReplacedFilesInDataBak) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    fillDataFolder(w);
    const auto original = folderFiles(w.dataFolder);
    const QMap<QString, QByteArray> first{{"Cereri.dbf", tableBytes(" VASILE    ")}, {"Luni.lst", "11.2023\r\n"}};
    const QMap<QString, QByteArray> second{{"Oameni.dbf", tableBytes(" MARIA     ")}};

    FakeOperator op;
    ASSERT_TRUE(backup::RestoreFromArchive(w, op, makeArchive(tf, first, "one.VX3")));
    EXPECT_EQ(op.lastText(), "Restaurare incheiata cu succes !\r\nVa rog sa porniti programul din nou !");
    EXPECT_EQ(folderFiles(w.dataFolder), first);
    EXPECT_EQ(folderFiles(w.programFolder + "/DataBAK"), original);

    ASSERT_TRUE(backup::RestoreFromArchive(w, op, makeArchive(tf, second, "two.VX3")));
    EXPECT_EQ(folderFiles(w.dataFolder), second);
    EXPECT_EQ(folderFiles(w.programFolder + "/DataBAK"), first);
    EXPECT_TRUE(QDir(w.tempFolder).entryList({"DOD*"}, QDir::Dirs).isEmpty());
}

// A damaged archive, whatever the damage, is refused before anything is touched: the
// data folder and DataBAK stay as they were.
TEST(Backup, DamagedArchiveLeavesTheDataFolderUntouched) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    fillDataFolder(w);
    ASSERT_TRUE(writeFile(w.programFolder + "/DataBAK/Earlier.dbf", "earlier"));
    const QByteArray good = readFile(makeArchive(
        tf, {{"Cereri.dbf", tableBytes(QByteArray(" VASILE    ").repeated(400))}, {"Focuvia.set", "[A]\r\n"}}, "g.VX3"));
    QByteArray flipped = good;
    flipped[60] = char(flipped[60] ^ 0x04);
    QByteArray oversized = good;
    oversized[4 + 4 + 10 + 3] = 0x7F;  // the size of the first entry near 2 GiB
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"truncated", good.left(good.size() - 5)},
        {"bit flipped", flipped},
        {"oversized", oversized},
        {"empty archive", QByteArray(4, 0)},
    };
    const auto data = folderFiles(w.dataFolder);
    const auto bak = folderFiles(w.programFolder + "/DataBAK");
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const QString path = tf.path(QString("bad-%1.VX3").arg(what));
        ASSERT_TRUE(writeFile(path, bytes));
        FakeOperator op;
        EXPECT_FALSE(backup::RestoreFromArchive(w, op, path));
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].title, "Restaurare date");
        // The first line as it always was; the reason follows it.
        EXPECT_TRUE(op.messages[0].text.startsWith("Restaurare esuata!\r")) << op.lastText().toStdString();
        EXPECT_EQ(folderFiles(w.dataFolder), data);
        EXPECT_EQ(folderFiles(w.programFolder + "/DataBAK"), bak);
    }
}

// The restore from the window asks first, and is refused in backup mode.
TEST(Backup, RestoreOnDemandAsksAndIsOffInBackupMode) {
    TestFolders tf;
    fillDataFolder(tf.workplace());
    const QString archive = makeArchive(tf, {{"Luni.lst", "01.2024\r\n"}}, "r.VX3");
    FakeOperator nu;
    nu.answers = {ResultNu};
    EXPECT_FALSE(backup::RestoreOnDemand(tf.workplace(), nu));
    EXPECT_TRUE(nu.messages.at(0).text.startsWith("Prin preluarea datelor dintr-o salvare anterioara,\r"));
    EXPECT_TRUE(QFile::exists(tf.workplace().dataFolder + "/Cereri.dbf"));

    Workplace backupMode = tf.workplace();
    backupMode.openedArchive = archive;
    FakeOperator none;
    EXPECT_FALSE(backup::RestoreOnDemand(backupMode, none));
    EXPECT_TRUE(none.messages.empty());
    FakeOperator remote;  // the remote client's restore goes through the same operation
    EXPECT_FALSE(backup::RestoreFromArchive(backupMode, remote, archive));
    EXPECT_EQ(remote.lastText(), "\rNu se poate restaura o salvare cat timp lucrati intr-o salvare!");
    EXPECT_TRUE(QFile::exists(tf.workplace().dataFolder + "/Cereri.dbf"));

    FakeOperator da;
    da.answers = {ResultDa};
    da.openFiles = {archive};
    EXPECT_TRUE(backup::RestoreOnDemand(tf.workplace(), da));
    EXPECT_EQ(da.pickerTitles, QStringList{"Indicati o salvare Focuvia"});
    EXPECT_EQ(folderFiles(tf.workplace().dataFolder).keys(), QStringList{"Luni.lst"});
}

// Saves at closing: two on one day are numbered _0 and _1; in backup mode after Nu the
// opened archive is never written; a working copy that was not unpacked completely is
// never written back.
TEST(Backup, SaveAtClosing) {
    TestFolders tf;
    Workplace w = tf.workplace();
    fillDataFolder(w);
    const QString autoFolder = tf.path("Salvari_Date");
    const QDate day(2026, 12, 20);
    FakeOperator op;
    op.answers = {ResultNu, ResultNu};
    ASSERT_TRUE(backup::SaveAtClosing(w, op, backup::ClosingSave::AutomaticFolder, autoFolder, {}, day));
    ASSERT_TRUE(backup::SaveAtClosing(w, op, backup::ClosingSave::AutomaticFolder, autoFolder, {}, day));
    EXPECT_EQ(QDir(autoFolder).entryList({"*.VX3"}, QDir::Files, QDir::Name),
              (QStringList{"20122026_0.VX3", "20122026_1.VX3"}));
    // Each is recorded as automatic; the list is the only other file there.
    EXPECT_EQ(backup::automaticArchives(autoFolder), (QStringList{"20122026_0.VX3", "20122026_1.VX3"}));
    EXPECT_EQ(QDir(autoFolder).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(vx3::verify(autoFolder + "/20122026_1.VX3").ok);
    EXPECT_EQ(op.lastText(), "\rDoriti sa transmiteti salvarea si pe Server?");

    // Backup mode: the opened archive and its working copy.
    const QString opened = makeArchive(tf, {{"Cereri.dbf", tableBytes(" ION       ")}}, "Opened.VX3");
    const QByteArray openedBytes = readFile(opened);
    Workplace b = tf.workplace();
    b.openedArchive = opened;
    FakeOperator op2;
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(backup::StartBackupMode(b, op2));
    EXPECT_EQ(QDir::currentPath(), b.programFolder);
    EXPECT_TRUE(op2.messages.empty());
    EXPECT_EQ(b.dataFolder, b.programFolder + "/Data");
    EXPECT_TRUE(b.programFolder.startsWith(tf.workplace().tempFolder + "/SAV"));
    ASSERT_TRUE(writeFile(b.dataFolder + "/Luni.lst", "02.2024\r\n"));  // a change made in the copy

    // The automatic copy after Nu goes to the automatic-save folder, not into the archive.
    op2.answers = {ResultNu};
    ASSERT_TRUE(backup::SaveAtClosing(b, op2, backup::ClosingSave::AutomaticFolder, autoFolder, {}, day));
    EXPECT_EQ(readFile(opened), openedBytes);
    EXPECT_TRUE(QFile::exists(autoFolder + "/20122026_2.VX3"));

    // After Da the changes go back into the opened archive.
    op2.answers = {ResultNu};
    ASSERT_TRUE(backup::SaveAtClosing(b, op2, backup::ClosingSave::IntoOpenedArchive, autoFolder, {}, day));
    const auto names = vx3::verify(opened).entries;
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[1].name, "Luni.lst");

    // A damaged archive opened as data: reported, and never written back.
    QByteArray damaged = readFile(opened);
    damaged.chop(3);
    const QString broken = tf.path("Broken.VX3");
    ASSERT_TRUE(writeFile(broken, damaged));
    Workplace c = tf.workplace();
    c.openedArchive = broken;
    FakeOperator op3;
    ASSERT_TRUE(backup::StartBackupMode(c, op3));
    ASSERT_EQ(op3.messages.size(), 1u);
    EXPECT_EQ(op3.messages[0].title, "Deschidere salvare");
    EXPECT_FALSE(backup::unpackedCompletely(c.dataFolder));
    EXPECT_FALSE(backup::SaveAtClosing(c, op3, backup::ClosingSave::IntoOpenedArchive, autoFolder, {}, day));
    EXPECT_EQ(op3.lastText(), "\rEroare la salvare!");
    EXPECT_EQ(readFile(broken), damaged);
    QDir::setCurrent(cwd);
}

TEST(Backup, ClosingArchiveNamesAndDataFiles) {
    TestFolders tf;
    const QString f = tf.path("s");
    QDir().mkpath(f);
    EXPECT_EQ(backup::ClosingArchiveName(f, QDate(2024, 3, 5)), f + "/05032024_0.VX3");
    writeFile(f + "/05032024_0.VX3", "x");
    writeFile(f + "/05032024_2.VX3", "x");
    EXPECT_EQ(backup::ClosingArchiveName(f, QDate(2024, 3, 5)), f + "/05032024_1.VX3");

    fillDataFolder(tf.workplace());
    QStringList names;
    for (const QString& p : backup::ListDataFiles(tf.workplace().dataFolder)) names << QFileInfo(p).fileName();
    EXPECT_EQ(names, (QStringList{"Cereri.dbf", "Cereri.mdx", "Focuvia.set", "LOG.DBF", "Oameni.dbf"}));
}
