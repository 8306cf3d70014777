// What a backup takes: whole tables while another process appends rows, one file of two
// names equal without case (the other named in a warning), no journals or lock files, and
// a table locked past the wait limit ends the backup naming it.
#include "periods/import/Vx3Archive.h"
#include "core/PrivateFiles.h"
#include "safety/backup/Backup.h"
#include "storage/dbf/DbfCheck.h"
#include "storage/dbf/DbfFile.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace focuvia;
using focuvia::test::FakeOperator;
using focuvia::test::readFile;
using focuvia::test::TestFolders;
using focuvia::test::writeFile;

namespace {

// A dBase III table of one CHAR column NAME of `width` characters, rows of one letter.
QByteArray charTable(int rows, int width, char letter) {
    QByteArray h(32, 0);
    h[0] = 0x03;
    h[1] = 124;
    h[2] = 12;
    h[3] = 20;
    const int headerLength = 65, recordLength = 1 + width;
    for (int i = 0; i < 4; ++i) h[4 + i] = char((quint32(rows) >> (8 * i)) & 0xFF);
    h[8] = char(headerLength);
    h[10] = char(recordLength);
    h[29] = char(0xC8);
    QByteArray f(32, 0);
    f.replace(0, 4, "NAME");
    f[11] = 'C';
    f[16] = char(width);
    QByteArray out = h + f + "\r";
    for (int r = 0; r < rows; ++r) out += " " + QByteArray(width, letter);
    return out + "\x1A";
}

quint32 le32(const QByteArray& b, int at) {
    return quint32(uchar(b[at])) | (quint32(uchar(b[at + 1])) << 8) | (quint32(uchar(b[at + 2])) << 16) |
           (quint32(uchar(b[at + 3])) << 24);
}

// The rows a table holds when its header, its size and its records agree; -1 otherwise.
qint64 wholeRows(const QByteArray& t) {
    if (t.size() < 32) return -1;
    const qint64 count = le32(t, 4), hl = uchar(t[8]) | (uchar(t[9]) << 8), rl = uchar(t[10]) | (uchar(t[11]) << 8);
    const qint64 body = t.size() - hl;
    if (body != count * rl && body != count * rl + 1) return -1;
    return count;
}

}  // namespace

// A backup taken while another process appends rows holds whole tables: each archived
// table passes the check and its header counts exactly the records it carries.
TEST(BackupSnapshot, HoldsWholeTablesWhileAnotherProcessAppends) {
    ASSERT_TRUE(focuvia::test::isBuilt(focuvia::test::toolPath()));
    TestFolders tf;
    const Workplace& w = tf.workplace();
    ASSERT_TRUE(writeFile(w.dataFolder + "/Extra.dbf", charTable(20000, 200, 'A')));  // 4 MB to copy
    ASSERT_TRUE(writeFile(w.dataFolder + "/Focuvia.set", "[INDEX]\r\n"));
    // This process works in Temp as the program does, so it claims it first: the appender
    // then takes a Temp of its own and leaves this one alone.
    TempClaim claim;
    ASSERT_EQ(QFileInfo(claim.claim(QFileInfo(w.dataFolder).path())).absoluteFilePath(),
              QFileInfo(w.tempFolder).absoluteFilePath());
    QProcess appender;
    appender.start(test::toolPath(),
                   {"sql", "--repeat", "1500", w.dataFolder, "INSERT INTO Extra (NAME) VALUES (?)", "R{i}"});
    ASSERT_TRUE(appender.waitForStarted());
    QList<qint64> seen;
    for (int i = 0; i < 40 && (appender.state() != QProcess::NotRunning || seen.size() < 3); ++i) {
        FakeOperator op;
        const QString archive = tf.path(QString("Temp/s%1.sav").arg(i));
        ASSERT_TRUE(backup::SaveDataTo(w, op, archive)) << op.lastText().toStdString();
        const QString out = tf.path(QString("back%1").arg(i));
        ASSERT_TRUE(vx3::unpack(archive, out).ok);
        const QByteArray table = readFile(out + "/Extra.dbf");
        const dbf::CheckResult c = dbf::checkTable(out + "/Extra.dbf");
        EXPECT_TRUE(c.problems.isEmpty()) << c.problems.join(" ").toStdString();
        const qint64 rows = wholeRows(table);
        EXPECT_GE(rows, 20000) << "archive " << i << " holds a torn table of " << table.size() << " bytes";
        seen << rows;
    }
    ASSERT_TRUE(appender.waitForFinished(120000));
    EXPECT_EQ(appender.exitCode(), 0) << appender.readAllStandardError().toStdString();
    // Some backups were taken while rows were being added, never one going backwards.
    for (int i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
    EXPECT_GT(seen.last(), seen.first());
}

// Of two files whose names differ only in case the backup keeps the one the program
// uses and names the other; journals and lock files are never archived.
TEST(BackupSnapshot, OneOfTwoNamesEqualWithoutCaseAndNoJournalsOrLocks) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    const QByteArray cereri = charTable(3, 10, 'C');
    ASSERT_TRUE(writeFile(w.dataFolder + "/Cereri.dbf", cereri));
    ASSERT_TRUE(writeFile(w.dataFolder + "/CERERI.DBF", charTable(1, 10, 'X')));
    ASSERT_TRUE(writeFile(w.dataFolder + "/Focuvia.set", "[INDEX]\r\nNRCRT=3\r\n"));
    ASSERT_TRUE(writeFile(w.dataFolder + "/focuvia.SET", "[INDEX]\r\nNRCRT=1\r\n"));
    ASSERT_TRUE(writeFile(w.dataFolder + "/Model.rtf", "b"));
    ASSERT_TRUE(writeFile(w.dataFolder + "/MODEL.RTF", "a"));
    ASSERT_TRUE(writeFile(w.dataFolder + "/Focuvia.set.lock", "x"));
    ASSERT_TRUE(writeFile(w.dataFolder + "/Vechi.jnl", "jurnal"));
    ASSERT_TRUE(writeFile(w.dataFolder + "/.~lock.Model.rtf#", "lo"));
    FakeOperator op;
    const QString archive = tf.path("Temp/c.sav");
    ASSERT_TRUE(backup::SaveDataTo(w, op, archive));
    QStringList warnings;
    for (const auto& m : op.messages) {
        EXPECT_EQ(m.kind, KindWarning);
        warnings << m.text;
    }
    EXPECT_EQ(warnings,
              (QStringList{"\rFisierul CERERI.DBF nu a fost salvat: numele lui difera doar prin litere mari si mici "
                           "de Cereri.dbf, pe care il foloseste programul.",
                           "\rFisierul focuvia.SET nu a fost salvat: numele lui difera doar prin litere mari si mici "
                           "de Focuvia.set, pe care il foloseste programul.",
                           "\rFisierul Model.rtf nu a fost salvat: numele lui difera doar prin litere mari si mici "
                           "de MODEL.RTF, pe care il foloseste programul."}));
    const vx3::ReadResult r = vx3::unpack(archive, tf.path("back"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(QDir(tf.path("back")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"Cereri.dbf", "Focuvia.set", "MODEL.RTF"}));
    EXPECT_EQ(readFile(tf.path("back/Cereri.dbf")), cereri);
    EXPECT_EQ(readFile(tf.path("back/MODEL.RTF")), "a");
}

// A table another process keeps locked for writing past the wait limit ends the backup
// with a message naming it; no archive is left.
TEST(BackupSnapshot, ATableLockedPastTheWaitEndsTheBackupNamingIt) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    ASSERT_TRUE(writeFile(w.dataFolder + "/Cereri.dbf", charTable(3, 10, 'C')));
    ASSERT_TRUE(writeFile(w.dataFolder + "/Oameni.dbf", charTable(3, 10, 'O')));
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        platform::File f;
        if (!f.open(w.dataFolder + "/Oameni.dbf", platform::File::ReadWrite) ||
            !f.tryLock(dbf::DbfFile::kDataLockByte, 1, platform::File::Exclusive))
            _exit(2);
        const char c = 1;
        if (write(ready[1], &c, 1) != 1) _exit(2);
        char d;
        if (read(release[0], &d, 1) < 0) _exit(3);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const QByteArray before = qgetenv("FOCUVIA_LOCK_TIMEOUT_MS");
    qputenv("FOCUVIA_LOCK_TIMEOUT_MS", "300");
    FakeOperator op;
    const QString archive = tf.path("Temp/l.sav");
    EXPECT_FALSE(backup::SaveDataTo(w, op, archive));
    if (before.isEmpty()) qunsetenv("FOCUVIA_LOCK_TIMEOUT_MS");
    else qputenv("FOCUVIA_LOCK_TIMEOUT_MS", before);
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, "Salvare");
    EXPECT_EQ(op.messages[0].text, "Tabela " + QDir::toNativeSeparators(w.dataFolder + "/Oameni.dbf") +
                                       " este blocata de alt utilizator; salvarea nu a fost facuta. Incercati din "
                                       "nou mai tarziu.");
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_TRUE(QDir(w.tempFolder).entryList({"SaveRA*"}, QDir::Dirs).isEmpty());
}
