// The platform layer as the engine and the settings use it: lock kinds changing while
// another handle waits, whole-file reads and replacing writes, portable names.
#include "core/Platform.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <vector>
#include <gtest/gtest.h>

using namespace focuvia;
using platform::File;

namespace {
constexpr int64_t kByte = int64_t(1) << 40;  // where the tables lock, past any size
}

// Two handles of one process exclude each other like two workstations do; a lock changes
// kind both ways and the other handle sees each change.
TEST(Platform, LockKindChangesAreSeenByOtherHandles) {
    test::TestFolders tf;
    const QString path = tf.path("T.DBF");
    File a, b;
    ASSERT_TRUE(a.open(path, File::CreateNew));
    ASSERT_TRUE(a.writeAt(0, "abc", 3));
    ASSERT_TRUE(b.open(path, File::ReadWrite));

    ASSERT_TRUE(a.tryLock(kByte, 1, File::Shared));
    EXPECT_TRUE(b.tryLock(kByte, 1, File::Shared));
    EXPECT_FALSE(a.tryLock(kByte, 1, File::Exclusive));  // b reads: no upgrade
    b.unlock(kByte, 1);
    EXPECT_TRUE(a.tryLock(kByte, 1, File::Shared));  // the failed upgrade kept the shared lock
    EXPECT_FALSE(b.tryLock(kByte, 1, File::Exclusive));

    ASSERT_TRUE(a.lock(kByte, 1, File::Exclusive, 1000));
    EXPECT_FALSE(b.tryLock(kByte, 1, File::Shared));
    EXPECT_FALSE(b.lock(kByte, 1, File::Shared, 50));

    ASSERT_TRUE(a.tryLock(kByte, 1, File::Shared));  // back to shared
    EXPECT_TRUE(b.tryLock(kByte, 1, File::Shared));
    b.unlock(kByte, 1);
    a.unlock(kByte, 1);
    EXPECT_TRUE(b.tryLock(kByte, 1, File::Exclusive));
    b.unlock(kByte, 1);

    // The locked byte lies past the end: reading the data is never blocked.
    ASSERT_TRUE(a.tryLock(kByte, 1, File::Exclusive));
    char buf[4] = {};
    EXPECT_EQ(b.readAt(0, buf, 3), 3);
    EXPECT_EQ(QByteArray(buf, 3), "abc");
    // Closing a handle gives its locks back.
    a.close();
    EXPECT_TRUE(b.tryLock(kByte, 1, File::Exclusive));
}

// A stamp names the file (volume and index) and follows what other handles change; the
// identity of a path is compared within its folder and across folders.
TEST(Platform, StampsTellFilesApartAndFollowOtherHandles) {
    test::TestFolders tf;
    const QString path = tf.path("T.DBF"), other = tf.path("U.DBF");
    QDir().mkpath(tf.path("sub"));
    const QString elsewhere = tf.path("sub/T.DBF");
    File a, b, c, d;
    ASSERT_TRUE(a.open(path, File::CreateNew));
    ASSERT_TRUE(a.writeAt(0, "abc", 3));
    ASSERT_TRUE(b.open(path, File::ReadWrite));
    ASSERT_TRUE(c.open(other, File::CreateNew));
    ASSERT_TRUE(d.open(elsewhere, File::CreateNew));

    const File::Stamp sa = a.stamp(), sb = b.stamp();
    EXPECT_NE(sa.inode, 0u);
    EXPECT_EQ(sa.device, sb.device);
    EXPECT_EQ(sa.inode, sb.inode);
    EXPECT_EQ(sa.size, 3);
    EXPECT_NE(c.stamp().inode, sa.inode);
    EXPECT_EQ(c.stamp().device, sa.device);

    ASSERT_TRUE(b.writeAt(3, "defg", 4));
    const File::Stamp later = a.stamp();
    EXPECT_EQ(later.size, 7);
    EXPECT_EQ(later.inode, sa.inode);

    EXPECT_TRUE(a.sameFileAs(path));
    EXPECT_FALSE(a.sameFileAs(other));
    EXPECT_FALSE(a.sameFileAs(elsewhere));
    EXPECT_TRUE(d.sameFileAs(elsewhere));
    EXPECT_FALSE(d.sameFileAs(path));
}

// Where a lock cannot change kind in place, the change happens behind the range's pending
// byte (2^41 past it). A locker in the middle of a first attempt holds that byte shared and
// turns no other first locker away (ten processes appending to one table did, at every
// attempt); a locker in the middle of a kind change holds it exclusively and turns every
// locker away, so that nobody takes the range between its unlock and its lock.
TEST(Platform, PendingByteTurnsLockersAwayOnlyDuringAKindChange) {
    if (File::kindChangesInPlace) GTEST_SKIP() << "locks change kind in place here, with no pending byte";
    constexpr int64_t kPending = kByte + (int64_t(1) << 41);
    test::TestFolders tf;
    const QString path = tf.path("T.DBF");
    File a, b, peer;
    ASSERT_TRUE(a.open(path, File::CreateNew));
    ASSERT_TRUE(b.open(path, File::ReadWrite));
    ASSERT_TRUE(peer.open(path, File::ReadWrite));

    ASSERT_TRUE(peer.tryLock(kPending, 1, File::Shared));  // a first attempt under way
    EXPECT_TRUE(a.tryLock(kByte, 1, File::Shared));
    EXPECT_TRUE(b.tryLock(kByte, 1, File::Shared));
    b.unlock(kByte, 1);
    EXPECT_FALSE(a.tryLock(kByte, 1, File::Exclusive));  // a kind change waits for the attempt
    EXPECT_FALSE(b.tryLock(kByte, 1, File::Exclusive));  // a still holds the range shared
    peer.unlock(kPending, 1);
    EXPECT_TRUE(a.tryLock(kByte, 1, File::Exclusive));
    EXPECT_FALSE(b.tryLock(kByte, 1, File::Shared));
    a.unlock(kByte, 1);

    ASSERT_TRUE(peer.tryLock(kPending, 1, File::Exclusive));  // a kind change under way
    EXPECT_FALSE(b.tryLock(kByte, 1, File::Shared));          // the range is free, yet nobody comes in
    EXPECT_FALSE(b.lock(kByte, 1, File::Exclusive, 50));
    peer.unlock(kPending, 1);
    EXPECT_TRUE(b.lock(kByte, 1, File::Exclusive, 1000));
}

// A file is replaced by rename while another handle has it open (Windows: only because
// every open shares delete); the open handle notices the replacement.
TEST(Platform, ReplaceWhileOpenAndReadWhole) {
    test::TestFolders tf;
    const QString path = tf.path("Focuvia ș ț.set");
    bool ok = false;
    EXPECT_TRUE(platform::readWholeFile(path, &ok).isEmpty());
    EXPECT_TRUE(ok) << "a missing file reads as empty";
    ASSERT_TRUE(platform::writeFileReplacing(path, "[A]\r\nB=1\r\n"));
    File reader;
    ASSERT_TRUE(reader.open(path, File::ReadOnly));
    EXPECT_TRUE(reader.sameFileAs(path));
    QByteArray big(300000, 'x');
    big[12345] = 'y';
    ASSERT_TRUE(platform::writeFileReplacing(path, big));
    EXPECT_FALSE(reader.sameFileAs(path));
    EXPECT_EQ(platform::readWholeFile(path, &ok), big);
    EXPECT_TRUE(ok);
    char old[3] = {};
    EXPECT_EQ(reader.readAt(0, old, 3), 3);  // the old content stays readable through it
    EXPECT_EQ(QByteArray(old, 3), "[A]");
    EXPECT_EQ(QDir(tf.root()).entryList(QDir::Files).size(), 1) << "no temporary file is left";
}

// A rewrite puts the new file in the place of one that its own handle (and a reader's)
// holds open and locked: the path shows the new file at once, the held handle still
// reads the old file and its lock still keeps the reader out, and nothing is left beside
// the file once the handles close. Windows refuses a rename over an open file, so this
// is where its two-step replacement is checked.
TEST(Platform, ReplaceHeldFileKeepsTheOldFileLockedUntilClosed) {
    test::TestFolders tf;
    const QString path = tf.path("Cereri ș.dbf");
    File held;
    ASSERT_TRUE(held.open(path, File::CreateNew));
    ASSERT_TRUE(held.writeAt(0, "old", 3));
    std::vector<File> readers;  // each keeps an old file open, as an idle workstation does
    QByteArray before = "old";
    for (int round = 0; round < 3; ++round) {
        readers.emplace_back();
        ASSERT_TRUE(readers.back().open(path, File::ReadWrite));
        ASSERT_TRUE(held.tryLock(kByte, 1, File::Exclusive));
        const QString fresh = path + ".new";
        File out;
        ASSERT_TRUE(out.open(fresh, File::CreateOrTruncate));
        const QByteArray text = "new" + QByteArray::number(round);
        ASSERT_TRUE(out.writeAt(0, text.constData(), size_t(text.size())));
        out.close();
        ASSERT_TRUE(platform::replaceHeldFile(fresh, held)) << "round " << round;
        bool ok = false;
        EXPECT_EQ(platform::readWholeFile(path, &ok), text);
        EXPECT_FALSE(QFileInfo::exists(fresh));
        EXPECT_FALSE(held.sameFileAs(path));
        char buf[4] = {};
        const int64_t n = held.readAt(0, buf, 4);
        EXPECT_EQ(QByteArray(buf, int(std::max<int64_t>(n, 0))), before) << "the held handle reads the old file";
        EXPECT_FALSE(readers.back().tryLock(kByte, 1, File::Shared)) << "the lock on the old file still holds";
        File next;
        ASSERT_TRUE(next.open(path, File::ReadWrite));
        EXPECT_TRUE(next.tryLock(kByte, 1, File::Exclusive)) << "the new file is not locked";
        // The table's handle follows the new file, as the engine's does after a rewrite.
        held = std::move(next);
        held.unlock(kByte, 1);
        before = text;
    }
    held.close();
    readers.clear();
    EXPECT_EQ(QDir(tf.root()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()})
        << "no aside or temporary file is left";
}

TEST(Platform, PortableFileNames) {
    for (const char* bad : {"", ".", "..", "CON", "con.txt", "Nul", "AUX.dbf.bak", "COM1", "com9.x", "LPT1",
                            "lpt0", "PRN .txt", "CONOUT$", "a.", "a ", "a:b", "a<b", "a>b", "a|b", "a?b",
                            "a*b", "a\"b", "a/b", "a\\b", "tab\there"})
        EXPECT_FALSE(platform::portableFileName(QString::fromUtf8(bad))) << bad;
    for (const char* good : {"CONTRACT.DBF", "Cereri.dbf", "COM10", "LPTX.txt", "nul_", ".set", "a.b.c",
                             "Dispoziție nr. 12.rtf", "AUXILIAR.DBF"})
        EXPECT_TRUE(platform::portableFileName(QString::fromUtf8(good))) << good;
    EXPECT_FALSE(platform::portableFileName(QString::fromUtf8("COM\u00B9.txt")));
}

#ifdef _WIN32
// The pending update is held while it is verified and started: nobody can write, rename
// or delete it in between, and what fails verification never runs.
TEST(Platform, VerifiedStartHoldsTheFileAgainstReplacement) {
    test::TestFolders tf;
    const QString update = tf.path("UpFocuvia");
    // A real program of ours stands for the installer; it writes a settings file when run.
    const QString tool = qEnvironmentVariable("FOCUVIA_TOOL");
    if (tool.isEmpty()) GTEST_SKIP() << "FOCUVIA_TOOL names no focuvia-tool.exe";
    ASSERT_TRUE(QFile::copy(tool, update));
    QDir().mkpath(tf.path("ran"));
    const QString marker = tf.path("ran/Focuvia.set");
    const QStringList args{"settings", tf.path("ran"), "set", "A", "B", "C"};
    bool writable = true, renamed = true;
    qsizetype seen = 0;
    const auto check = [&](const QByteArray& bytes) {
        seen = bytes.size();
        File w;
        writable = w.open(update, File::ReadWrite);
        renamed = QFile::rename(update, update + ".other");
        return false;
    };
    EXPECT_FALSE(platform::startVerified(update, args, tf.root(), check));
    EXPECT_EQ(seen, QFileInfo(update).size());
    EXPECT_FALSE(writable) << "the file could be opened for writing while it was verified";
    EXPECT_FALSE(renamed) << "the file could be renamed while it was verified";
    platform::sleepMs(500);
    EXPECT_FALSE(QFile::exists(marker)) << "an update that failed verification ran";

    EXPECT_TRUE(platform::startVerified(update, args, tf.root(), [](const QByteArray&) { return true; }));
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i) platform::sleepMs(50);
    EXPECT_TRUE(QFile::exists(marker)) << "the verified update did not run";
}
#endif
