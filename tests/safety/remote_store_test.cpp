// The backup server's account store as code, over a clock the test holds: the refusal
// windows of guesses (doubling, capped at an hour, forgotten after a quiet day), counts
// that belong to one (kind, account, address) pair, sliding event counts, the keys of
// client addresses, the account e-mail form and the hidden backups.
#include "AccountStore.h"

#include "support/TestFolders.h"

#include <QHostAddress>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace focuvia::server;

namespace {

// Members are built in the order written: folders must exist before store takes a path in it, and
// now must hold its value before the store can ask the time. The clock lambda keeps this, so a
// Store must stay where it was made and not be copied.
struct Store {
    focuvia::test::TestFolders folders;
    qint64 now = 1700000000;
    AccountStore store{folders.path("store"), {}, [this]() { return now; }};
    Store() {
        // sodium_init gives 1 when the library is already set up, as in later tests of the same
        // program, so any value from 0 up passes.
        EXPECT_GE(sodium_init(), 0);
        QString error;
        EXPECT_TRUE(store.open(&error)) << error.toStdString();
    }
};

TEST(ServerStore, RefusalWindowsDoubleUpToAnHour) {
    Store s;
    const QString e = "birou@primaria.ro", a = "10.0.0.7";
    std::vector<qint64> windows;
    for (int round = 0; round < 9; ++round) {
        // Four failures must leave the pair open; the fifth, after this loop, opens the window.
        for (int i = 0; i < 4; ++i) {
            s.store.failure(Guess::Password, e, a);
            ASSERT_EQ(s.store.refusedFor(Guess::Password, e, a), 0) << round << " " << i;
        }
        s.store.failure(Guess::Password, e, a);
        const qint64 w = s.store.refusedFor(Guess::Password, e, a);
        windows.push_back(w / 60);
        // Moving by exactly w must already end the refusal. The nine windows add up to 243
        // minutes, well under a day, so the doubling is not forgotten between rounds.
        s.now += w;  // the window runs out
        ASSERT_EQ(s.store.refusedFor(Guess::Password, e, a), 0);
    }
    // The seventh window would be 64 minutes without the cap.
    EXPECT_EQ(windows, (std::vector<qint64>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    // A day without refusals starts the doubling again; a success does at once.
    s.now += 86400 + 1;
    for (int i = 0; i < 5; ++i) s.store.failure(Guess::Password, e, a);
    EXPECT_EQ(s.store.refusedFor(Guess::Password, e, a), 60);
    s.now += 60;
    // Only 60 seconds have passed since the last window began, so the step is remembered and the
    // next window is 120.
    for (int i = 0; i < 5; ++i) s.store.failure(Guess::Password, e, a);
    EXPECT_EQ(s.store.refusedFor(Guess::Password, e, a), 120);
    s.now += 120;
    // Success clears the step as well as the count: the last window of this test is 60 seconds,
    // not 240.
    s.store.success(Guess::Password, e, a);
    for (int i = 0; i < 4; ++i) s.store.failure(Guess::Password, e, a);
    s.store.success(Guess::Password, e, a);  // the count starts again
    for (int i = 0; i < 4; ++i) s.store.failure(Guess::Password, e, a);
    EXPECT_EQ(s.store.refusedFor(Guess::Password, e, a), 0);
    s.store.failure(Guess::Password, e, a);
    EXPECT_EQ(s.store.refusedFor(Guess::Password, e, a), 60);
}

TEST(ServerStore, PairsAreApart) {
    Store s;
    for (int i = 0; i < 5; ++i) s.store.failure(Guess::Password, "a@b.ro", "10.0.0.1");
    EXPECT_GT(s.store.refusedFor(Guess::Password, "a@b.ro", "10.0.0.1"), 0);
    EXPECT_GT(s.store.refusedFor(Guess::Password, "A@B.RO", "10.0.0.1"), 0);  // e-mails without case
    EXPECT_EQ(s.store.refusedFor(Guess::Password, "a@b.ro", "10.0.0.2"), 0);
    EXPECT_EQ(s.store.refusedFor(Guess::Password, "c@b.ro", "10.0.0.1"), 0);
    EXPECT_EQ(s.store.refusedFor(Guess::Code, "a@b.ro", "10.0.0.1"), 0);
    // Password failures are also counted per account, whatever the address; this count is separate
    // from the refusal windows.
    EXPECT_EQ(s.store.events("fail", "a@b.ro", 3600), 5);
    EXPECT_EQ(s.store.events("fail", "c@b.ro", 3600), 0);
    for (int i = 0; i < 5; ++i) s.store.failure(Guess::Code, "a@b.ro", "10.0.0.1");
    EXPECT_EQ(s.store.events("fail", "a@b.ro", 3600), 5);  // codes are not password failures
    // Failures do not make an address known. One success does, for that account and that address
    // only.
    EXPECT_FALSE(s.store.knownAddress("a@b.ro", "10.0.0.1"));
    s.store.success(Guess::Password, "a@b.ro", "10.0.0.1");
    EXPECT_TRUE(s.store.knownAddress("a@b.ro", "10.0.0.1"));
    EXPECT_FALSE(s.store.knownAddress("a@b.ro", "10.0.0.2"));
}

TEST(ServerStore, EventsSlideOverTheirPeriod) {
    Store s;
    for (int i = 0; i < 5; ++i) {
        s.store.addEvent("reg", "10.0.0.1");
        // The clock also moves after the last event, which is why now stands at 50 minutes.
        s.now += 600;
    }
    // Events at 0, 10, 20, 30, 40 minutes; now is 50 minutes.
    EXPECT_EQ(s.store.events("reg", "10.0.0.1", 3600), 5);
    EXPECT_EQ(s.store.eventsWait("reg", "10.0.0.1", 3600, 5), 600);  // the first ages out at 60
    // Five events leave room for a sixth under a limit of 6, so there is no wait.
    EXPECT_EQ(s.store.eventsWait("reg", "10.0.0.1", 3600, 6), 0);
    // The first event is now 3601 seconds old and drops out; the second is 3001 and stays.
    s.now += 601;
    EXPECT_EQ(s.store.events("reg", "10.0.0.1", 3600), 4);
    EXPECT_EQ(s.store.events("reg", "10.0.0.2", 3600), 0);
}

TEST(ServerStore, ClientKeys) {
    struct Case {
        const char* address;
        const char* key;
    };
    // IPv4 keeps the whole address, also when mapped into IPv6. Other IPv6 addresses keep their
    // first 64 bits, so hosts of one /64 share a key, while 1:2 and 1:3 stay apart.
    const std::vector<Case> cases = {
        {"192.168.1.20", "192.168.1.20"},
        {"::ffff:192.168.1.20", "192.168.1.20"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:1111:2222:3333:4444", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
    };
    for (const Case& c : cases) EXPECT_EQ(ClientKey(QHostAddress(c.address)), c.key) << c.address;
}

TEST(ServerStore, AccountEmails) {
    struct Case {
        // A QString, since one case holds a NUL character that would end a C string early.
        QString email;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"birou@primaria.ro", true},
        {"asistenta.sociala@primaria-tg-ocna.ro", true},
        {"a+b@x.co", true},
        {QString(64, 'a') + "@primaria.ro", true},
        {QString(65, 'a') + "@primaria.ro", false},
        {"a@" + QString(240, 'b') + ".ro", false},
        {"", false},
        {"a", false},
        {"../../etc/passwd", false},
        {"a@b", false},
        {"a@b.r", false},
        {"a@b.ro.", false},
        {".a@b.ro", false},
        {"a.@b.ro", false},
        {"a..b@c.ro", false},
        {"a@-b.ro", false},
        {"a@b-.ro", false},
        {"a b@c.ro", false},
        {"a@b.ro\r\nBcc: x@y.ro", false},
        {QString("a") + QChar(0) + "@b.ro", false},
        {"a\t@b.ro", false},
        {"ă@b.ro", false},
    };
    // The cut keeps messages short, but the 64 and 65 letter cases then print alike; the expected
    // value tells them apart.
    for (const Case& c : cases) EXPECT_EQ(IsAccountEmail(c.email), c.ok) << c.email.left(60).toStdString();
}

TEST(ServerStore, HiddenBackupsAndQuota) {
    Store s;
    ASSERT_TRUE(s.store.createAccount("a@b.ro", HashPassword("P"), true, QString()));
    std::vector<qint64> ids;
    for (int i = 0; i < 3; ++i) {
        const QString part = s.store.tempFolder() + "/up" + QString::number(i);
        // Sizes of 100, 200 and 300 show by the sum alone which backup was purged: 600 falls to
        // 500 when the first goes.
        ASSERT_TRUE(focuvia::test::writeFile(part, QByteArray(100 * (i + 1), 'x')));
        ids.push_back(s.store.addBackup("a@b.ro", part, 100 * (i + 1), "r"));
        ASSERT_GT(ids.back(), 0);
    }
    EXPECT_EQ(s.store.usedBytes("a@b.ro"), 600);
    EXPECT_TRUE(s.store.hideBackup("a@b.ro", ids[0]));
    EXPECT_FALSE(s.store.hideBackup("a@b.ro", ids[0]));
    EXPECT_FALSE(s.store.hideBackup("c@b.ro", ids[1]));  // not theirs
    EXPECT_EQ(s.store.backups("a@b.ro").size(), 2u);
    EXPECT_TRUE(s.store.archivePath("a@b.ro", ids[0]).isEmpty());
    EXPECT_EQ(s.store.usedBytes("a@b.ro"), 600);  // hidden ones count until purged
    // At exactly 30 days hidden the backup stays; one second more and the purge takes it.
    s.now += 30 * 86400;
    EXPECT_EQ(s.store.purgeHidden(30 * 86400), 0);
    s.now += 1;
    EXPECT_EQ(s.store.purgeHidden(30 * 86400), 1);
    EXPECT_EQ(s.store.usedBytes("a@b.ro"), 500);
    // A purge is final: the backup can't be brought back, and only the other two archive files
    // remain.
    EXPECT_FALSE(s.store.undelete("a@b.ro", ids[0]));
    EXPECT_EQ(s.store.archiveFiles().size(), 2);
}

}  // namespace
