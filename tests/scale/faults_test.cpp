// Faults while the program writes: a full disk during a save and during a backup, a
// read-only data folder, a table locked by another process. Each ends with the program's
// own message, every table stays sound and nothing written before the fault is lost.
//
// The full and the read-only disk are small tmpfs mounts; where mounting is not allowed
// (not root, or in a container without the capability) those cases are skipped.
#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "applications/aid/Aid.h"
#include "applications/fields/Cnp.h"
#include "applications/register/ApplicationEditor.h"
#include "core/Settings.h"
#include "periods/import/Vx3Archive.h"
#include "safety/backup/Backup.h"
#include "storage/Counters.h"
#include "storage/Tables.h"
#include "storage/dbf/DbfCheck.h"
#include "storage/dbf/DbfFile.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

using namespace focuvia;
using namespace focuvia::test;

namespace {

QString cnpFor(int n) {
    const QString first = "1800101" + QString("%1").arg(n, 5, 10, QChar('0'));
    return first + QString::number(fields::cnpControlDigit(first));
}

// A small tmpfs at path; false when this machine does not allow it.
bool mountSmall(const QString& path, int kilobytes) {
    QDir().mkpath(path);
    const QByteArray opts = "size=" + QByteArray::number(kilobytes) + "k";
    return ::mount("tmpfs", path.toLocal8Bit().constData(), "tmpfs", 0, opts.constData()) == 0;
}

// Fills the file system of folder to the last byte.
void fillUp(const QString& folder) {
    QFile f(folder + "/umplutura.bin");
    f.open(QIODevice::WriteOnly);
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size() && f.flush()) {
    }
    const QByteArray byte(1, 'x');
    while (f.write(byte) == 1 && f.flush()) {
    }
}

class Faults : public ::testing::Test {
protected:
    TestFolders folders;
    QString mountPoint;
    Workplace w;
    std::unique_ptr<Database> db;
    std::unique_ptr<Settings> settings;
    FakeOperator op;
    std::unique_ptr<reg::RegisterEnv> env;
    reg::EditorMemory memory;
    QList<qint64> saved;

    void TearDown() override {
        env.reset();
        db.reset();
        if (!mountPoint.isEmpty()) ::umount2(mountPoint.toLocal8Bit().constData(), MNT_DETACH);
    }

    // The data folder at dataFolder with three applications of three members each.
    void prepare(const QString& dataFolder) {
        w = folders.workplace();
        w.dataFolder = w.localDataFolder = dataFolder;
        QDir().mkpath(dataFolder);
        db = std::make_unique<Database>();
        CreateMissingTables(*db, w);
        settings = std::make_unique<Settings>(w);
        settings->write("VARIABILE", "LUNA_LUCRU", "11.2024");
        aid::reloadBrackets(*settings);
        env = std::make_unique<reg::RegisterEnv>(reg::RegisterEnv{*db, w, *settings, op, [] { return QString("11.2024"); }});
        for (int i = 1; i <= 3; ++i) saved << add(i);
    }

    qint64 add(int n) {
        reg::ApplicationEditor editor(*env, memory);
        editor.openNew();
        reg::EditorForm& f = editor.form();
        f.cnpSol = cnpFor(n);
        f.subSemn = QString("ŞTEFĂNESCU ION %1").arg(n);
        editor.applicantNameChanged();
        f.localit = "BÂRLAD";
        f.nrMembri = "3";
        f.venitTotal = "300";
        f.furnizor = "ENEL ENERGIE";
        f.codClient = "12345";
        f.anulDec = "2024";
        f.nrCere = QString::number(n);
        for (int m = 0; m < 3; ++m) editor.addMember({"ŢĂRANU MEMBRU", cnpFor(n), "100", m == 0 ? 0 : 3});
        EXPECT_TRUE(editor.save()) << op.lastHint().toStdString();
        return reg::writeNewApplication(editor);
    }

    // Every table sound; the saved applications each with their three members; an
    // application that is there has all its members.
    void expectIntact() {
        for (const char* t : {"Cereri.dbf", "Oameni.dbf", "LOG.DBF"}) {
            const dbf::CheckResult r = dbf::checkTable(w.dataFolder + "/" + t);
            EXPECT_TRUE(r.problems.isEmpty()) << t << ": " << r.problems.join("; ").toStdString();
        }
        Database fresh;
        const ResultSet rows = fresh.query("SELECT C.NRCRT, (SELECT COUNT(*) FROM " + Database::table(w.table("Oameni")) +
                                           " O WHERE O.NRCRT = C.NRCRT) FROM " + Database::table(w.table("Cereri")) + " C");
        QSet<qint64> present;
        for (const QVariantList& r : rows.rows()) {
            present.insert(r.at(0).toLongLong());
            EXPECT_EQ(r.at(1).toInt(), 3) << "application " << r.at(0).toLongLong() << " without all its members";
        }
        for (qint64 id : saved) EXPECT_TRUE(present.contains(id)) << "application " << id << " lost";
    }

    // The text of the storage error the save ends with (empty when it did not fail).
    QString failedSave(int n) {
        try {
            add(n);
        } catch (const StorageError& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
};

TEST_F(Faults, FullDiskDuringSave) {
    if (!mountSmall(folders.path("disc"), 512)) GTEST_SKIP() << "this machine does not allow a tmpfs mount (needs root)";
    mountPoint = folders.path("disc");
    prepare(mountPoint + "/Data");
    fillUp(mountPoint);
    const QString error = failedSave(4);
    EXPECT_FALSE(error.isEmpty()) << "the save on a full disk reported no error";
    EXPECT_TRUE(error.contains(w.dataFolder)) << "the message names no file of the data folder: " << error.toStdString();
    QFile::remove(mountPoint + "/umplutura.bin");
    expectIntact();
    // The settings file kept every value and no counter went back.
    EXPECT_EQ(settings->read("VARIABILE", "LUNA_LUCRU"), "11.2024");
    EXPECT_GT(PeekCounter(*settings, "NRCRT"), saved.back());
    // With room again the same save goes through.
    saved << add(5);
    expectIntact();
}

TEST_F(Faults, FullDiskDuringBackupKeepsTheEarlierArchive) {
    if (!mountSmall(folders.path("disc"), 256)) GTEST_SKIP() << "this machine does not allow a tmpfs mount (needs root)";
    mountPoint = folders.path("disc");
    prepare(folders.path("Data"));
    const QString archive = mountPoint + "/Salvare.VX3";
    ASSERT_TRUE(backup::SaveDataTo(w, op, archive)) << op.lastText().toStdString();
    fillUp(mountPoint);
    saved << add(4);
    // The data grew by more than the disk has left (a scanned document beside the tables).
    QFile scan(w.dataFolder + "/Scanare.pdf");
    ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
    QByteArray noise(400 * 1024, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    scan.write(noise);
    scan.close();
    EXPECT_FALSE(backup::SaveDataTo(w, op, archive));
    ASSERT_FALSE(op.messages.empty());
    EXPECT_EQ(op.messages.back().title, "Salvare");
    EXPECT_EQ(op.messages.back().kind, KindError);
    // The backup made before the disk filled up is still whole.
    EXPECT_TRUE(vx3::verify(archive).ok) << "the earlier backup was lost";
    expectIntact();
}

TEST_F(Faults, ReadOnlyDataFolder) {
    if (!mountSmall(folders.path("disc"), 2048)) GTEST_SKIP() << "this machine does not allow a tmpfs mount (needs root)";
    mountPoint = folders.path("disc");
    prepare(mountPoint + "/Data");
    db = std::make_unique<Database>();  // tables opened afresh on the read-only folder
    env = std::make_unique<reg::RegisterEnv>(reg::RegisterEnv{*db, w, *settings, op, [] { return QString("11.2024"); }});
    ASSERT_EQ(::mount("tmpfs", mountPoint.toLocal8Bit().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    QString error;
    try {
        add(4);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    EXPECT_FALSE(error.isEmpty()) << "a save into a read-only folder reported no error";
    EXPECT_TRUE(error.contains(w.dataFolder)) << "the message names no file of the data folder: " << error.toStdString();
    expectIntact();
}

// Another workstation holds the write lock of one table for as long as the save waits.
class LockedTable : public Faults, public ::testing::WithParamInterface<const char*> {};

TEST_P(LockedTable, SaveEndsWithTheLockMessage) {
    prepare(folders.path("Data"));
    qputenv("FOCUVIA_LOCK_TIMEOUT_MS", "300");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const QString table = w.dataFolder + "/" + GetParam();
    const pid_t other = ::fork();
    if (other == 0) {
        auto f = dbf::DbfFile::open(table);
        f->lockWrite();
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const QString error = failedSave(4);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    qunsetenv("FOCUVIA_LOCK_TIMEOUT_MS");
    EXPECT_TRUE(error.endsWith("este blocata de alt utilizator; incercati din nou mai tarziu.")) << error.toStdString();
    expectIntact();
}

INSTANTIATE_TEST_SUITE_P(Tables, LockedTable, ::testing::Values("Cereri.dbf", "Oameni.dbf", "LOG.DBF"));

}  // namespace
