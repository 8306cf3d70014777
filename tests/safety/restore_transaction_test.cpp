// The restore as one switch: archives it refuses (the data folder untouched), entries named
// like its own work files, a folder in use elsewhere, the crash matrix over every step of
// the switch and random kills; and the backup's snapshot under concurrent appends.
#include "periods/import/Vx3Archive.h"
#include "safety/backup/Backup.h"
#include "safety/backup/Restore.h"
#include "safety/backup/RestoreLog.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "storage/dbf/DbfCheck.h"
#include "storage/dbf/DbfFile.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"
#include "support/ToolProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <unistd.h>
#include <sys/wait.h>

using namespace focuvia;
using focuvia::test::FakeOperator;
using focuvia::test::readFile;
using focuvia::test::runTool;
using focuvia::test::TestFolders;
using focuvia::test::ToolRun;
using focuvia::test::writeFile;

namespace {

void put32(QByteArray& b, qint64 v) {
    const quint32 u = quint32(qint32(v));
    for (int i = 0; i < 4; ++i) b.append(char((u >> (8 * i)) & 0xFF));
}

// One archive entry written by hand: name, declared size, the zlib stream of content.
QByteArray entry(const QByteArray& name, const QByteArray& content, qint64 declared = -1) {
    QByteArray b;
    put32(b, name.size());
    b += name;
    put32(b, declared < 0 ? content.size() : declared);
    b += vx3::compress(content);
    return b;
}

QByteArray archive(int count, const QList<QByteArray>& entries, const QByteArray& tail = {}) {
    QByteArray b;
    put32(b, count);
    for (const QByteArray& e : entries) b += e;
    return b + tail;
}

// A dBase III table of one CHAR column, `rows` rows of `width` letters from a seed.
QByteArray rawTable(int rows, int width, quint32 seed) {
    QByteArray h(32, 0);
    h[0] = 0x03;
    h[1] = 124;
    h[2] = 12;
    h[3] = 20;
    const int headerLength = 32 + 32 + 1;
    const int recordLength = 1 + width;
    for (int i = 0; i < 4; ++i) h[4 + i] = char((quint32(rows) >> (8 * i)) & 0xFF);
    h[8] = char(headerLength & 0xFF);
    h[9] = char(headerLength >> 8);
    h[10] = char(recordLength & 0xFF);
    h[11] = char(recordLength >> 8);
    h[29] = char(0xC8);
    QByteArray f(32, 0);
    f.replace(0, 4, "NAME");
    f[11] = 'C';
    f[16] = char(width);
    QByteArray out = h + f + "\r";
    out.reserve(headerLength + rows * recordLength + 1);
    QRandomGenerator rng(seed);
    QByteArray rec(recordLength, ' ');
    for (int r = 0; r < rows; ++r) {
        for (int i = 1; i < recordLength; ++i) rec[i] = char('A' + rng.bounded(20));
        out += rec;
    }
    return out + "\x1A";
}

using FolderImage = QMap<QString, QByteArray>;  // name -> content (or its digest)

FolderImage folderFiles(const QString& folder) {
    FolderImage m;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        m.insert(fi.fileName(), readFile(fi.absoluteFilePath()));
    return m;
}

FolderImage folderDigests(const QString& folder) {
    FolderImage m;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(fi.absoluteFilePath());
        QCryptographicHash h(QCryptographicHash::Sha1);
        if (f.open(QIODevice::ReadOnly)) h.addData(&f);
        m.insert(fi.fileName(), h.result());
    }
    return m;
}

// Everything beside and inside the data folder that is not a plain data file.
QStringList strays(const QString& data) {
    QStringList out;
    for (const QString& d : QDir(data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) out << data + "/" + d;
    for (const QString& e : QDir(QFileInfo(data).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (e.contains("restaurare")) out << e;
    return out;
}

void fillSmallFolder(const Workplace& w) {
    ASSERT_TRUE(writeFile(w.dataFolder + "/Cereri.dbf", rawTable(40, 30, 1)));
    ASSERT_TRUE(writeFile(w.dataFolder + "/Oameni.dbf", rawTable(90, 20, 2)));
    ASSERT_TRUE(writeFile(w.dataFolder + "/LOG.DBF", rawTable(5, 40, 3)));
    ASSERT_TRUE(writeFile(w.dataFolder + "/Focuvia.set", "[INDEX]\r\nNRCRT=40\r\n"));
}

}  // namespace

// Every archive the strict reader refuses leaves the data folder and DataBAK byte-identical
// and no work folder behind; the message names the fault.
TEST(RestoreTransaction, RefusedArchivesChangeNothing) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    fillSmallFolder(w);
    ASSERT_TRUE(writeFile(w.programFolder + "/DataBAK/Earlier.dbf", "earlier"));
    const QByteArray cereri = rawTable(10, 30, 9);
    const QByteArray set = "[A]\r\nB=1\r\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;  // words the message must hold
    };
    const std::vector<Case> cases = {
        {"count smaller than the entries", archive(1, {entry("Cereri.dbf", cereri), entry("Focuvia.set", set)}),
         "declara 1 fisiere, dar cuprinde mai multe"},
        {"count larger than the entries", archive(3, {entry("Cereri.dbf", cereri), entry("Focuvia.set", set)}),
         "declara 3 fisiere, dar cuprinde doar 2"},
        {"two names equal without case", archive(2, {entry("Cereri.dbf", cereri), entry("CERERI.DBF", cereri)}),
         "de doua ori fisierul CERERI.DBF"},
        {"inflates beyond its size", archive(1, {entry("Cereri.dbf", cereri, 100)}), "are mai mult de 100 octeti"},
        {"inflates short of its size", archive(1, {entry("Cereri.dbf", cereri, cereri.size() + 5)}),
         "in loc de"},
        {"a damaged table inside", archive(1, {entry("Cereri.dbf", cereri.left(200))}), "Tabela Cereri.dbf din arhiva"},
        {"a file where the folder has a subfolder", archive(2, {entry("Cereri.dbf", cereri), entry("sub", set)}),
         "fisierul sub, dar in folderul de date exista un dosar"},
    };
    ASSERT_TRUE(QDir().mkpath(w.dataFolder + "/Sub"));
    const FolderImage data = folderFiles(w.dataFolder);
    const FolderImage bak = folderFiles(w.programFolder + "/DataBAK");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = tf.path(QString("bad-%1.VX3").arg(&c - cases.data()));
        ASSERT_TRUE(writeFile(path, c.bytes));
        FakeOperator op;
        EXPECT_FALSE(backup::RestoreFromArchive(w, op, path));
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_TRUE(op.messages[0].text.startsWith("Restaurare esuata!\r")) << op.lastText().toStdString();
        EXPECT_TRUE(op.messages[0].text.contains(QString::fromUtf8(c.reason))) << op.lastText().toStdString();
        EXPECT_EQ(folderFiles(w.dataFolder), data);
        EXPECT_EQ(folderFiles(w.programFolder + "/DataBAK"), bak);
        EXPECT_EQ(strays(w.dataFolder), QStringList{w.dataFolder + "/Sub"});  // only the office's subfolder
    }
}

// The same refusals through "focuvia-tool list" and "unpack": exit 1 with the reason, and
// unpack leaves its target folder as it was.
TEST(RestoreTransaction, ListAndUnpackRefuseTheSameArchives) {
    ASSERT_TRUE(focuvia::test::isBuilt(focuvia::test::toolPath()));
    TestFolders tf;
    const QByteArray a = rawTable(4, 30, 8), b = "[A]\r\n";
    const std::pair<QByteArray, const char*> cases[] = {
        {archive(1, {entry("A.dbf", a), entry("B.set", b)}), "declara 1 fisiere, dar cuprinde mai multe"},
        {archive(3, {entry("A.dbf", a), entry("B.set", b)}), "declara 3 fisiere, dar cuprinde doar 2"},
        {archive(2, {entry("B.set", b), entry("b.SET", b)}), "de doua ori fisierul b.SET"},
        {archive(1, {entry("A.dbf", a, 10)}), "are mai mult de 10 octeti"},
    };
    const QString target = tf.path("tinta");
    ASSERT_TRUE(writeFile(target + "/Ramas.txt", "ramas"));
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        ASSERT_TRUE(writeFile(tf.path("x.VX3"), bytes));
        for (const QStringList& args : {QStringList{"list", tf.path("x.VX3")}, QStringList{"unpack", tf.path("x.VX3"), target}}) {
            const ToolRun r = runTool(args);
            EXPECT_EQ(r.code, 1) << args.first().toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(reason))) << r.err.toStdString();
        }
        EXPECT_EQ(folderFiles(target), (FolderImage{{"Ramas.txt", "ramas"}}));
    }
}

// The limits on the declared sizes: the 16 GiB bound and the free space of the target, each
// named, and neither leaves a file in the target.
TEST(RestoreTransaction, DeclaredSizesAreHeldAgainstTheLimits) {
    TestFolders tf;
    const QByteArray bytes = archive(2, {entry("A.txt", QByteArray(600, 'a')), entry("B.txt", QByteArray(600, 'b'))});
    ASSERT_TRUE(writeFile(tf.path("s.VX3"), bytes));
    struct Case {
        vx3::ReadLimits limits;
        const char* reason;
    };
    const Case cases[] = {
        {{1000, -1}, "mai mult de 1000 octeti"},
        {{vx3::kDefaultMaxTotal, 1000}, "mai mult decat spatiul liber al discului (1000 octeti)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const vx3::ReadResult r = vx3::unpack(tf.path("s.VX3"), tf.path("out"), c.limits);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(c.reason)) << r.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(tf.path("out")));
    }
    EXPECT_EQ(vx3::kDefaultMaxTotal, qint64(16) << 30);
    EXPECT_TRUE(vx3::unpack(tf.path("s.VX3"), tf.path("out"), {1200, -1}).ok);
}

// Bytes after the last entry that make no entry: every entry is read, the restore goes on,
// and a warning says so.
TEST(RestoreTransaction, ExtraBytesAtTheEndRestoreWithAWarning) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    fillSmallFolder(w);
    const QByteArray cereri = rawTable(12, 30, 4);
    ASSERT_TRUE(writeFile(tf.path("t.VX3"), archive(1, {entry("Cereri.dbf", cereri)}, QByteArray(37, '\0'))));
    FakeOperator op;
    ASSERT_TRUE(backup::RestoreFromArchive(w, op, tf.path("t.VX3"))) << op.lastText().toStdString();
    ASSERT_EQ(op.messages.size(), 2u);
    EXPECT_EQ(op.messages[0].kind, KindWarning);
    EXPECT_EQ(op.messages[0].text, "\rArhiva are 37 octeti in plus la sfarsit, dupa ultimul fisier.");
    EXPECT_EQ(folderFiles(w.dataFolder), (FolderImage{{"Cereri.dbf", cereri}}));
    const ToolRun list = runTool({"list", tf.path("t.VX3")});
    EXPECT_EQ(list.code, 0);
    EXPECT_TRUE(list.err.contains("37 octeti in plus")) << list.err.toStdString();
}

// Entries named like the restore's own work folders, lock, record and subfolders are
// ordinary files: the folder ends holding exactly the archive's files, nothing else.
TEST(RestoreTransaction, EntriesNamedLikeTheWorkFilesAreHarmless) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    fillSmallFolder(w);
    FolderImage expected;
    QList<QByteArray> entries;
    const QByteArray cereri = rawTable(7, 30, 5);
    expected.insert("Cereri.dbf", cereri);
    entries << entry("Cereri.dbf", cereri);
    const QStringList names{".Data.restaurare", ".Data.restaurare-2", ".focuvia-restaurare", "lacat",  "jurnal",
                            "jurnal.tmp",       "nou",                "vechi",               ".restaurare-0.tmp",
                            "nou.tmp",          "terminat"};
    for (const QString& n : names) {
        const QByteArray content = "fisier " + n.toUtf8();
        expected.insert(n, content);
        entries << entry(n.toUtf8(), content);
    }
    ASSERT_TRUE(writeFile(tf.path("n.VX3"), archive(int(entries.size()), entries)));
    FakeOperator op;
    ASSERT_TRUE(backup::RestoreFromArchive(w, op, tf.path("n.VX3"))) << op.lastText().toStdString();
    EXPECT_EQ(folderFiles(w.dataFolder), expected);
    EXPECT_EQ(strays(w.dataFolder), QStringList());
    EXPECT_EQ(QDir(w.programFolder + "/DataBAK").entryList(QDir::Files, QDir::Name),
              (QStringList{"Cereri.dbf", "Focuvia.set", "LOG.DBF", "Oameni.dbf"}));
}

// A second process holding a table open (as the program does while a window shows it)
// makes the restore refuse with the message, changing nothing.
TEST(RestoreTransaction, AFolderInUseIsRefused) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    fillSmallFolder(w);
    ASSERT_TRUE(writeFile(tf.path("g.VX3"), archive(1, {entry("Cereri.dbf", rawTable(3, 30, 6))})));
    const FolderImage data = folderFiles(w.dataFolder);
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        auto table = dbf::DbfFile::open(w.dataFolder + "/Oameni.dbf");
        table->holdOpen();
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
    FakeOperator op;
    EXPECT_FALSE(backup::RestoreFromArchive(w, op, tf.path("g.VX3")));
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text,
              "Alte calculatoare lucreaza cu datele. Inchideti programul pe toate calculatoarele si reincercati.");
    EXPECT_EQ(folderFiles(w.dataFolder), data);
    EXPECT_EQ(strays(w.dataFolder), QStringList());
    // Once the other process has let go, the same restore goes through.
    FakeOperator op2;
    EXPECT_TRUE(backup::RestoreFromArchive(w, op2, tf.path("g.VX3"))) << op2.lastText().toStdString();
}

// A work folder whose restore is still running (its lock held) is never "recovered"; one
// whose process died before the switch is removed and the folder left as it was.
TEST(RestoreTransaction, RecoveryLeavesARunningRestoreAlone) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    fillSmallFolder(w);
    const FolderImage data = folderFiles(w.dataFolder);
    const QString work = tf.root() + "/.Data.restaurare";
    ASSERT_TRUE(writeFile(work + "/nou/Cereri.dbf", rawTable(2, 30, 7)));
    ASSERT_TRUE(writeFile(work + "/lacat", ""));
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        platform::File lock;
        if (!lock.open(work + "/lacat", platform::File::ReadWrite) || !lock.tryLock(0, 1, platform::File::Exclusive))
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
    EXPECT_EQ(backup::recoverInterruptedRestore(w.dataFolder).state, backup::RecoveryResult::State::Running);
    EXPECT_TRUE(QFileInfo::exists(work + "/nou/Cereri.dbf"));
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(backup::recoverInterruptedRestore(w.dataFolder).state, backup::RecoveryResult::State::Removed);
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_EQ(folderFiles(w.dataFolder), data);
    EXPECT_EQ(backup::recoverInterruptedRestore(w.dataFolder).state, backup::RecoveryResult::State::Nothing);
}

// A restore stopped while its work folder was being removed (the record already turned into
// the mark "terminat") had nothing left to do: whatever is left of the folder goes, the data
// stay as they are, and the message does not claim the restore was undone.
TEST(RestoreTransaction, RecoveryFinishesRemovingAWorkFolderLeftHalfRemoved) {
    struct Case {
        const char* name;
        QStringList files;  // left in the work folder
    };
    const std::vector<Case> cases{
        {"stopped at the start of the removal", {"terminat", "lacat", "intrare", "vechi/Cereri.dbf", "nou/x"}},
        {"the old files gone", {"terminat", "lacat", "intrare"}},
        {"only the lock and the mark", {"terminat", "lacat"}},
        {"only the mark", {"terminat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolders tf;
        const Workplace& w = tf.workplace();
        fillSmallFolder(w);
        const FolderImage data = folderFiles(w.dataFolder);
        const QString work = tf.root() + "/.Data.restaurare";
        for (const QString& f : c.files) ASSERT_TRUE(writeFile(work + "/" + f, "ramas"));
        const backup::RecoveryResult r = backup::recoverInterruptedRestore(w.dataFolder);
        EXPECT_EQ(r.state, backup::RecoveryResult::State::Removed);
        EXPECT_FALSE(r.text.contains("anulata")) << r.text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(work));
        EXPECT_EQ(folderFiles(w.dataFolder), data);
        EXPECT_EQ(backup::recoverInterruptedRestore(w.dataFolder).state, backup::RecoveryResult::State::Nothing);
    }
}

// A change log of n entries (IDLOG 1..n) at path.
void writeLog(const QString& path, int n) {
    Database db;
    db.createTable(path, logColumns());
    db.exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k WHERE i<?) INSERT INTO " +
                Database::table(path) +
                " (IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR) SELECT i, '2026-12-01', '10:00:00', 'actiune ' || i, "
                "'test' FROM k",
            {n});
}

QStringList logRows(const QString& path) {
    QStringList rows;
    Database db;
    const ResultSet rs = db.query("SELECT IDLOG, ACTIUNE FROM " + Database::table(path));
    for (int r = 0; r < rs.rowCount(); ++r) rows << QString::number(rs.integer(r, "IDLOG")) + " " + rs.text(r, "ACTIUNE");
    return rows;
}

// Settings lines but the IDLOG counter, which the restore's own log entry moves on.
QList<QByteArray> settingsWithoutLogCounter(const QString& path) {
    QList<QByteArray> lines;
    for (const QByteArray& l : readFile(path).split('\n'))
        if (!l.trimmed().toUpper().startsWith("IDLOG=")) lines << l;
    return lines;
}

// Whether data holds the restored set as a finished restore leaves it: every file as the
// archive has it byte for byte, but the change log and the settings; the log row by row as
// the archive's followed by the restore's own entry (allowed to be missing only when the
// restore may have been stopped right after its switch); the settings key by key but the
// log's counter; and no archive of the log made (the replaced log had nothing newer).
bool isRestoredSet(const QString& data, const QString& newSet, bool entryRequired, QString* why) {
    // (the lock files of the log and of the settings come with the entry's counter)
    const QStringList logFiles{"LOG.DBF", "Log.dbf.lock", "Focuvia.set", "Focuvia.set.lock"};
    FolderImage now = folderDigests(data), expected = folderDigests(newSet);
    for (const QString& n : logFiles) {
        now.remove(n);
        expected.remove(n);
    }
    // A settings write of the entry's counter stopped half-way leaves its scratch file.
    for (const QString& n : now.keys())
        if (n.startsWith("Focuvia.set.") && n.endsWith(".tmp")) now.remove(n);
    if (now != expected) {
        *why = "files: " + now.keys().join(",");
        return false;
    }
    if (settingsWithoutLogCounter(data + "/Focuvia.set") != settingsWithoutLogCounter(newSet + "/Focuvia.set")) {
        *why = "Focuvia.set";
        return false;
    }
    QStringList rows = logRows(data + "/LOG.DBF");
    const QStringList archived = logRows(newSet + "/LOG.DBF");
    // Its number follows the archive's entries (a process killed right after taking one
    // leaves that number unused: the entry takes the next).
    const qint64 entryId = rows.isEmpty() ? 0 : rows.last().section(' ', 0, 0).toLongLong();
    const bool hasEntry = rows.size() == archived.size() + 1 && entryId > archived.size() &&
                          rows.last().section(' ', 1) == backup::RestoreLogText("Nou.VX3");
    if (hasEntry) rows.removeLast();
    if (rows != archived || (entryRequired && !hasEntry)) {
        *why = QString("log: %1 rows, last %2").arg(rows.size()).arg(rows.isEmpty() ? QString() : rows.last());
        return false;
    }
    return true;
}

// The crash matrix: focuvia-tool restore on a folder of about 50 MB, ended at every step
// of the switch by FOCUVIA_RESTORE_FAULT and at random moments by SIGKILL, 100 trials. After
// each, "focuvia-tool check" (which finishes what was interrupted) must leave the folder
// byte-identical to the old or to the new set, with no work folder left.
TEST(RestoreTransaction, CrashMatrix) {
    ASSERT_TRUE(focuvia::test::isBuilt(focuvia::test::toolPath()));
    TestFolders tf;
    const QString oldSet = tf.path("old"), newSet = tf.path("new");
    ASSERT_TRUE(writeFile(oldSet + "/Cereri.dbf", rawTable(200000, 160, 11)));  // 32 MB
    ASSERT_TRUE(writeFile(oldSet + "/Oameni.dbf", rawTable(200000, 90, 12)));   // 18 MB
    writeLog(oldSet + "/LOG.DBF", 1000);
    ASSERT_TRUE(writeFile(oldSet + "/Focuvia.set", "[INDEX]\r\nNRCRT=100000\r\n"));
    ASSERT_TRUE(writeFile(oldSet + "/Vechi.txt", "doar in setul vechi"));
    ASSERT_TRUE(writeFile(newSet + "/Cereri.dbf", rawTable(200000, 150, 21)));
    ASSERT_TRUE(writeFile(newSet + "/Oameni.dbf", rawTable(200000, 95, 22)));
    writeLog(newSet + "/LOG.DBF", 1200);
    ASSERT_TRUE(writeFile(newSet + "/Focuvia.set", "[INDEX]\r\nNRCRT=200000\r\nIDLOG=1201\r\n"));
    ASSERT_TRUE(writeFile(newSet + "/Stabilire.rtf", "{\\rtf1 doar in setul nou}"));
    QStringList files;
    for (const QString& n : QDir(newSet).entryList(QDir::Files, QDir::Name)) files << newSet + "/" + n;
    const QString arch = tf.path("Nou.VX3");
    vx3::writeArchive(files, arch);
    const FolderImage oldImage = folderDigests(oldSet);
    ASSERT_TRUE(writeFile(tf.path("earlier/Anterior.txt"), "din restaurarea de ieri"));
    qint64 bytes = 0;
    for (const QString& n : QDir(oldSet).entryList(QDir::Files)) bytes += QFileInfo(oldSet + "/" + n).size();
    ASSERT_GT(bytes, qint64(45) << 20);

    const QString site = tf.path("site"), data = site + "/Data", bak = site + "/DataBAK";
    // A fresh data folder holding the old set (hard links: the restore only renames), and
    // the DataBAK of an earlier restore.
    auto resetData = [&] {
        QDir(site).removeRecursively();
        QDir().mkpath(data);
        for (const QString& n : QDir(oldSet).entryList(QDir::Files))
            std::filesystem::create_hard_link((oldSet + "/" + n).toStdString(), (data + "/" + n).toStdString());
        ASSERT_TRUE(writeFile(bak + "/Anterior.txt", "din restaurarea de ieri"));
    };
    auto startRestore = [&](QProcess& p, const QString& fault) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!fault.isEmpty()) env.insert("FOCUVIA_RESTORE_FAULT", fault);
        p.setProcessEnvironment(env);
        p.start(test::toolPath(), {"restore", data, arch});
        ASSERT_TRUE(p.waitForStarted());
    };

    // One whole restore, timed, to spread the kills over its length.
    resetData();
    QElapsedTimer timer;
    timer.start();
    {
        QProcess p;
        startRestore(p, {});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    const qint64 wholeMs = std::max<qint64>(timer.elapsed(), 20);
    QString why;
    EXPECT_TRUE(isRestoredSet(data, newSet, true, &why)) << why.toStdString();
    EXPECT_EQ(folderDigests(bak), oldImage);

    const QStringList steps = backup::restoreSteps();
    const int trials = 100;
    int injected = 0, killed = 0, outcomeOld = 0, outcomeNew = 0, torn = 0;
    QRandomGenerator rng(20261221);
    for (int t = 0; t < trials; ++t) {
        resetData();
        QProcess p;
        QString what;
        if (t < steps.size()) {
            what = "fault " + steps[t];
            startRestore(p, steps[t]);
            ASSERT_TRUE(p.waitForFinished(60000));
            ++injected;
        } else {
            const int delay = int(rng.bounded(quint32(wholeMs + wholeMs / 10)));
            what = QString("kill after %1 ms").arg(delay);
            startRestore(p, {});
            if (!p.waitForFinished(delay)) {
                p.kill();
                p.waitForFinished(10000);
            }
            ++killed;
        }
        ToolRun check = runTool({"check", data});
        // The restore's own log entry is appended after the switch: a kill inside that append
        // leaves it interrupted, and the log's next opening takes it back. Only that, and
        // only in the log, is allowed; after an opening the folder must check clean.
        const bool logAppendCut =
            check.code != 0 &&
            check.out.split('\n', Qt::SkipEmptyParts).filter("adaugare intrerupta").size() == 1 &&
            check.out.contains("LOG.DBF\" are o adaugare intrerupta") &&
            check.out.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^OK ")).size() ==
                check.out.split('\n', Qt::SkipEmptyParts).size() - 1;
        if (logAppendCut) {
            const ToolRun opened = runTool({"sql", data, "SELECT COUNT(*) FROM Log"});
            EXPECT_EQ(opened.code, 0) << opened.err.toStdString();
            check = runTool({"check", data});
        }
        const FolderImage now = folderDigests(data);
        const QStringList left = strays(data);
        // The old set is untouched byte for byte; the new one as a restore leaves it, with its
        // own log entry exactly once (the check writes it when the stopped restore did not).
        // DataBAK goes with the switch: the earlier one while the old set is in place, the
        // old set once the new one is.
        const FolderImage bakNow = QFileInfo::exists(bak) ? folderDigests(bak) : FolderImage{};
        if (now == oldImage && left.isEmpty() && bakNow == folderDigests(tf.path("earlier"))) {
            ++outcomeOld;
        } else if (left.isEmpty() && isRestoredSet(data, newSet, true, &why) && bakNow == oldImage) {
            ++outcomeNew;
        } else {
            ++torn;
            ADD_FAILURE() << "torn after " << what.toStdString() << ": " << why.toStdString() << " "
                          << now.keys().join(",").toStdString()
                          << " DataBAK: " << bakNow.keys().join(",").toStdString()
                          << " left: " << left.join(",").toStdString() << " check: " << check.err.toStdString();
        }
        EXPECT_EQ(check.code, 0) << what.toStdString() << ": " << check.out.toStdString() << check.err.toStdString();
    }
    std::cout << "crash matrix: " << trials << " trials, " << steps.size() << " injection points (" << injected
              << " trials), " << killed << " random kills over " << wholeMs << " ms; old " << outcomeOld << ", new "
              << outcomeNew << ", torn " << torn << "\n";
    RecordProperty("trials", trials);
    RecordProperty("old", outcomeOld);
    RecordProperty("new", outcomeNew);
    RecordProperty("torn", torn);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(injected + killed, trials);
    // Every step before the intent record ends old, every one after it new.
    EXPECT_GT(outcomeOld, 0);
    EXPECT_GT(outcomeNew, 0);
}

// The settings' lock file stays in place and is held while the files are switched: a
// settings write elsewhere waits and then sees the restored file.
TEST(RestoreTransaction, TheSettingsLockFileStaysAndIsHeld) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    fillSmallFolder(w);
    ASSERT_TRUE(writeFile(w.dataFolder + "/Focuvia.set.lock", ""));
    const QByteArray set = "[INDEX]\r\nNRCRT=7\r\n";
    ASSERT_TRUE(writeFile(tf.path("s.VX3"), archive(1, {entry("Focuvia.set", set)})));
    FakeOperator op;
    ASSERT_TRUE(backup::RestoreFromArchive(w, op, tf.path("s.VX3"))) << op.lastText().toStdString();
    EXPECT_EQ(folderFiles(w.dataFolder), (FolderImage{{"Focuvia.set", set}, {"Focuvia.set.lock", ""}}));
    EXPECT_FALSE(QFileInfo::exists(w.programFolder + "/DataBAK/Focuvia.set.lock"));

    // Held elsewhere: the restore refuses.
    platform::File held;
    ASSERT_TRUE(held.open(w.dataFolder + "/Focuvia.set.lock", platform::File::ReadWrite));
    int status = 0;
    ASSERT_TRUE(held.tryLock(0, 1, platform::File::Exclusive));
    const FolderImage before = folderFiles(w.dataFolder);
    const pid_t second = fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        FakeOperator childOp;
        const bool restored = backup::RestoreFromArchive(w, childOp, tf.path("s.VX3"));
        _exit(!restored && childOp.lastText().startsWith("Alte calculatoare lucreaza cu datele.") ? 0 : 1);
    }
    waitpid(second, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folderFiles(w.dataFolder), before);
}
