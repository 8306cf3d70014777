// The reference backup server against an adversary on loopback: hostile requests judged
// by what the store holds afterwards, guessing throttled per account and address with
// the server's clock moved by the test, the temporary password by mail, deletions that
// can be undone, the quota, idle and trickling connections, a killed upload, private
// files and the store of the first layout.
#include "remote_support.h"

#include "safety/backup/Backup.h"
#include "safety/remote/CommandFile.h"
#include "safety/remote/RemoteExchange.h"
#include "storage/sql/Database.h"
#include "support/TestFolders.h"
#include "support/Programs.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace focuvia;
using namespace focuvia::remote;
using focuvia::test::rawExchange;
using focuvia::test::RawReply;
using focuvia::test::readFile;
using focuvia::test::requestFile;
using focuvia::test::writeFile;

namespace {

// The account most tests register before the server starts, and the default of the helpers below.
// The address is also written out as a literal in the log check of the throttling test and in the
// SQL of the first-layout test, so a change here has to be made there too.
const QString kEmail = "birou@primaria.ro";
const QString kPassword = "PAROLA1";

// The prefix goes in front of whatever is passed, without any check, so malformed addresses (a
// line break, a tab, a NUL) reach the server as the tests wrote them.
QString user(const QString& email) { return "095" + email; }
// The room as the window builds it, but with the password as given (the window's own
// builder would clean it).
QString room(const QString& password) { return (password.leftJustified(40) + "Primaria/Iasi").leftJustified(140); }

// A real archive of a small data folder; seed makes each one different.
QByteArray archiveBytes(int seed, int size = 3000) {
    test::TestFolders f;
    QByteArray data(size, Qt::Uninitialized);
    // Seeding the generator makes Motive.txt the same for the same seed and different between
    // seeds. Random letters carry about 4.7 bits each, so even a compressed archive grows with
    // `size`; the quota test counts on that when it asks for 20000 letters.
    QRandomGenerator gen{quint32(seed)};
    for (int i = 0; i < data.size(); ++i) data[i] = char('A' + gen.bounded(26));
    writeFile(f.path("Data/Luni.lst"), "11.2023\r\n");
    writeFile(f.path("Data/Motive.txt"), data);
    backup::WriteArchive(f.path("Data"), f.path("a.VX3"));
    return readFile(f.path("a.VX3"));
}

RawReply ask(test::ServerProcess& s, const QList<QByteArray>& lines, const QString& local = "127.0.0.1",
             const QString& password = kPassword, const QString& email = kEmail,
             const QList<std::pair<QByteArray, QByteArray>>& attachments = {}) {
    return rawExchange(s.port(), local, user(email), room(password), requestFile(lines, attachments));
}

// The reply has to begin with the acceptance, so a message placed before it makes this false. What
// follows is not looked at: a /FAIL further down does not change the result.
bool loggedIn(const RawReply& r) { return r.complete && r.text().startsWith("/PASS OK\r\n"); }
// Searched for anywhere in the reply, not at its start, because a throttled refusal puts its
// /MSG_DLG line first.
bool refusedPassword(const RawReply& r) { return r.complete && r.text().contains("/PASS NO\r\n"); }
// The text stops before the number of minutes, so it matches a wait of any length; tests that care
// about the length compare the full sentence themselves.
bool throttled(const RawReply& r) {
    return refusedPassword(r) && r.text().contains("/MSG_DLG Prea multe incercari. Reincercati peste ");
}

// Sends one /PUT_FILE with one attachment named "Srv", the pairing the server accepts; the hostile
// cases show that another name or another number of attachments is refused. The returned reply
// still has to be judged by the caller.
RawReply upload(test::ServerProcess& s, const QByteArray& archive, const QByteArray& remark = "***",
                const QString& email = kEmail, const QString& password = kPassword) {
    return ask(s, {"/PUT_FILE " + remark}, "127.0.0.1", password, email, {{"Srv", archive}});
}

// The listing as the server sends it: id and remark of each backup.
std::vector<std::pair<qint64, QString>> listing(test::ServerProcess& s, const QString& email = kEmail,
                                                const QString& password = kPassword) {
    std::vector<std::pair<qint64, QString>> out;
    const RawReply r = ask(s, {"/GET_STOC"}, "127.0.0.1", password, email);
    // The marker is 19 characters long, so at + 19 is the first digit of the announced size and
    // the digits run up to the next carriage return. The table itself is then cut from the end of
    // the reply by that size, which holds as long as the attachment is the last thing sent.
    const int at = r.reply.indexOf("#ATTACH Stoc.dbf : ");
    if (!loggedIn(r) || at < 0) {
        // A fatal ASSERT needs a function that returns void, so the failure is recorded here and
        // an empty list returned; the caller goes on and its own checks of the list fail as well.
        ADD_FAILURE() << "no listing: " << r.text().toStdString();
        return out;
    }
    const qint64 size = r.reply.mid(at + 19, r.reply.indexOf('\r', at) - at - 19).toLongLong();
    test::TestFolders f;
    writeFile(f.path("Stoc.dbf"), r.reply.right(size));
    Database db;
    // Sorting by id lets the tests address backups by position: the first row is the oldest upload
    // and the last row the newest.
    const ResultSet rs = db.query("SELECT IDSTOC, OBS FROM " + Database::table(f.path("Stoc.dbf")) + " ORDER BY IDSTOC");
    for (int i = 0; i < rs.rowCount(); ++i) out.push_back({rs.integer(i, "IDSTOC"), rs.text(i, "OBS")});
    return out;
}

QStringList filesIn(const QString& folder) {
    QStringList out;
    // Hidden files and subfolders are included, so nothing left behind escapes a comparison, and a
    // folder that does not exist gives an empty list. The sort below is by text, not by number:
    // "10.vx3" would come before "9.vx3".
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Each test gets its own server with one account. The account is added before the start, and a
// failed ASSERT in SetUp keeps the test body from running against a server that is not there.
class RemoteAbuse : public ::testing::Test {
protected:
    void SetUp() override {
        FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
        ASSERT_TRUE(test::certificates().ok);
        ASSERT_TRUE(server.addAccount(kEmail, kPassword));
        ASSERT_TRUE(server.start());
    }
    test::ServerProcess server;
};

// Requests the window never sends, each checked by what the store holds afterwards:
// nothing deleted, nothing stored, the password unchanged.
TEST_F(RemoteAbuse, HostileRequestsChangeNothing) {
    std::vector<qint64> ids;
    // Four uploads, because the server refuses to delete the last three. With three, a smuggled
    // /DEL would be turned down anyway and an unchanged listing would prove nothing; with four,
    // the oldest could really go, and that is the id the cases aim at.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(loggedIn(upload(server, archiveBytes(i), "b" + QByteArray::number(i))));
    for (const auto& b : listing(server)) ids.push_back(b.first);
    ASSERT_EQ(ids.size(), 4u);
    const QByteArray id = QByteArray::number(ids[0]);
    const QByteArray good = archiveBytes(99);
    // E-mail and password default to the good ones, so a case that leaves them out tests its lines
    // and attachments alone, and a case that sets them tests the hello fields.
    struct Case {
        const char* what;
        QList<QByteArray> lines;
        QList<std::pair<QByteArray, QByteArray>> attachments;
        QString email = kEmail;
        QString password = kPassword;
    };
    // Built from a length and a character, since a zero byte written inside a string literal would
    // end the text there when it is turned into a QByteArray.
    const QByteArray nul(1, '\0');
    const std::vector<Case> cases = {
        {"LF in the remark", {"/PUT_FILE innocent", "/DEL " + id, "/SET_PASS HIJACKED"}, {{"Srv", good}}},
        {"CR in the remark", {"/PUT_FILE innocent\r/DEL " + id}, {{"Srv", good}}},
        {"NUL in the remark", {"/PUT_FILE innocent" + nul + "/DEL " + id}, {{"Srv", good}}},
        {"tab in the remark", {"/PUT_FILE a\tb"}, {{"Srv", good}}},
        {"/DEL after /INFO", {"/INFO", "/DEL " + id}, {}},
        {"/SET_PASS after /GET_STOC", {"/GET_STOC", "/SET_PASS HIJACKED"}, {}},
        {"/DEL smuggled in the e-mail", {"/INFO"}, {}, kEmail + "\r\n/DEL " + id},
        {"tab in the e-mail", {"/INFO"}, {}, kEmail + "\t"},
        {"NUL in the e-mail", {"/INFO"}, {}, kEmail + QChar(0)},
        {"/SET_PASS smuggled in the password", {"/INFO"}, {}, kEmail, kPassword + "\n/SET_PASS HIJACKED"},
        {"CR in the attachment's name", {"/PUT_FILE x"}, {{"Srv\r/DEL " + id, good}}},
        {"tab in the attachment's name", {"/PUT_FILE x"}, {{"S\trv", good}}},
        {"three /PUT_FILE for one attachment", {"/PUT_FILE a", "/PUT_FILE b", "/PUT_FILE c"}, {{"Srv", good}}},
        {"one /PUT_FILE, two attachments", {"/PUT_FILE a"}, {{"Srv", good}, {"Srv2", good}}},
        {"an attachment of another name", {"/PUT_FILE a"}, {{"Cereri.dbf", good}}},
        {"/PUT_FILE without attachment", {"/PUT_FILE a"}, {}},
        {"a non-archive", {"/PUT_FILE a"}, {{"Srv", "this is not an archive"}}},
        {"an empty upload", {"/PUT_FILE a"}, {{"Srv", ""}}},
        {"a truncated archive", {"/PUT_FILE a"}, {{"Srv", good.left(good.size() - 40)}}},
        {"5000 codes in one request", QList<QByteArray>(5000, "/CHECKCOD 000000") << "/INFO", {}},
        {"lower-case command", {"/del " + id}, {}},
        {"unknown command", {"/DROP_ALL"}, {}},
        {"/DEL of no number", {"/DEL " + id + " OR 1=1"}, {}},
        {"an empty line", {"", "/DEL " + id}, {}},
        {"not UTF-8", {"/PUT_FILE \xff\xfe"}, {{"Srv", good}}},
    };
    // Files and listing are both compared because each misses something: /DEL hides a backup but
    // keeps its file, so the folder alone would not show it, while a file stored without a row
    // would be missing from the listing.
    const QStringList archivesBefore = filesIn(server.store() + "/archives");
    for (const Case& c : cases) {
        const RawReply r = rawExchange(server.port(), "127.0.0.1", user(c.email), room(c.password),
                                       requestFile(c.lines, c.attachments));
        EXPECT_TRUE(r.complete) << c.what;
        EXPECT_TRUE(r.text().contains("/FAIL\r\n") || r.text().contains("/PASS NO\r\n"))
            << c.what << ": " << r.text().toStdString();
        EXPECT_TRUE(r.text().contains("/MSG_DLG ")) << c.what << ": " << r.text().toStdString();
        std::vector<qint64> now;
        // This listing logs in with the right password, which also proves that the password was
        // not replaced. It keeps the loop going too: a successful login starts the count of
        // failures again, so the wrong passwords of the rounds do not add up to the five in a row
        // that would throttle 127.0.0.1.
        for (const auto& b : listing(server)) now.push_back(b.first);
        EXPECT_EQ(now, ids) << c.what;
        EXPECT_EQ(filesIn(server.store() + "/archives"), archivesBefore) << c.what;
        EXPECT_FALSE(loggedIn(ask(server, {"/INFO"}, "127.0.0.1", "HIJACKED"))) << c.what;
    }
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"})));
    // The same line breaks typed into the window's fields arrive as one clean line.
    test::TestFolders f;
    // From here the program's own client makes the exchange, pointed at the test server through
    // `address` and given the authority that signed the test certificate.
    ExchangeOptions o;
    o.address = [this]() { return std::optional<ServerAddress>(ServerAddress{"127.0.0.1", server.port()}); };
    o.caFile = test::certificates().ca;
    RemoteExchange ex(f.workplace(), o);
    writeFile(f.path("Temp/Srv"), good);
    QString reply, error;
    ASSERT_TRUE(ex.run(RemoteUserName(kEmail), RemoteRoom(kPassword, "", ""),
                       {"/PUT_FILE innocent\n/DEL " + QString::number(ids[0]) + "\n/SET_PASS HIJACKED"},
                       {f.path("Temp/Srv")}, &reply, &error))
        << error.toStdString();
    EXPECT_TRUE(readFile(reply).startsWith("/PASS OK\r\n")) << readFile(reply).toStdString();
    const auto after = listing(server);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[0].first, ids[0]);
    // The remark went in as three lines and comes back as one, with the breaks gone and the rest
    // kept, so /DEL and /SET_PASS are plain text of the remark. The row is the fifth: four from
    // the start and this one.
    EXPECT_EQ(after[4].second, "innocent/DEL " + QString::number(ids[0]) + "/SET_PASS HIJACKED");
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"})));
    // The log holds one line per request whatever the fields held: time, address,
    // account, command, result.
    ASSERT_TRUE(server.waitForLog("bad-request", 5000));
    QList<QByteArray> lines = server.log().split('\n');
    lines.removeLast();  // what follows the last line break
    // At least one line for each case; the uploads, listings and password checks in between add
    // their own, so the exact number is not fixed.
    EXPECT_GE(lines.size(), int(cases.size()));
    // Four spaces separate the five fields and the line starts with the year. A break let through
    // from a request field would leave a fragment that fails one of the two tests, and a space let
    // through would raise the count.
    for (const QByteArray& line : lines)
        EXPECT_TRUE(line.startsWith("20") && line.count(' ') == 4) << line.toStdString();
}

// Twenty wrong passwords from one address: refused with the message once the window has
// started, even the right one; another address that logged in before is not touched;
// a restart keeps the window; after it the right password works again.
TEST_F(RemoteAbuse, WrongPasswordsAreThrottledPerAddress) {
    ASSERT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.3")));
    int plain = 0, withMessage = 0;
    for (int i = 0; i < 20; ++i) {
        const RawReply r = ask(server, {"/INFO"}, "127.0.0.2", "GRESIT");
        ASSERT_TRUE(refusedPassword(r)) << i;
        // The message comes before "/PASS NO", where the window's reading stops.
        if (throttled(r)) {
            ++withMessage;
            EXPECT_LT(r.reply.indexOf("/MSG_DLG"), r.reply.indexOf("/PASS NO"));
        } else {
            ++plain;
        }
    }
    // The first four wrong passwords get the bare refusal. The fifth opens the window and already
    // carries the message, as do the fifteen after it: 4 + 16 = 20.
    EXPECT_EQ(plain, 4);
    EXPECT_EQ(withMessage, 16);
    EXPECT_TRUE(throttled(ask(server, {"/INFO"}, "127.0.0.2")));
    EXPECT_TRUE(ask(server, {"/INFO"}, "127.0.0.2").text().contains("Reincercati peste 1 minute."));
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.3")));

    // The window is expected to come from the store, not from memory, or a restart would give the
    // guesser a fresh start.
    ASSERT_TRUE(server.restart());
    EXPECT_TRUE(throttled(ask(server, {"/INFO"}, "127.0.0.2")));
    // The window is 60 seconds, so 61 lands just past its end.
    server.advance(61);
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.2")));

    // The next five in a row double the window; a success had started the count again.
    for (int i = 0; i < 5; ++i) ask(server, {"/INFO"}, "127.0.0.2", "GRESIT");
    EXPECT_TRUE(ask(server, {"/INFO"}, "127.0.0.2").text().contains("Reincercati peste 1 minute."));
    // No login succeeds between this five and the last, so the failures count on and the next
    // window is twice as long, 120 seconds; the step of 121 further down passes it in the same
    // way.
    server.advance(61);
    for (int i = 0; i < 5; ++i) ask(server, {"/INFO"}, "127.0.0.2", "GRESIT");
    EXPECT_TRUE(ask(server, {"/INFO"}, "127.0.0.2").text().contains("Reincercati peste 2 minute."));
    server.advance(121);
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.2")));
    // The log names the requests and never a password.
    const QByteArray log = server.log();
    // The line ends with the address, the account, the command and the result. Neither the wrong
    // password nor the right one may turn up in it, since both were sent many times by now.
    EXPECT_TRUE(log.contains("127.0.0.2 birou@primaria.ro /INFO throttled")) << log.toStdString();
    EXPECT_FALSE(log.contains("GRESIT"));
    EXPECT_FALSE(log.contains(kPassword.toUtf8()));
}

// A hundred failures in an hour from addresses that never logged in close the account to
// new addresses only: an address with a past success and the mailed temporary password
// still get in.
TEST_F(RemoteAbuse, AccountLimitSparesKnownAddressesAndTheMailedPassword) {
    ASSERT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.3")));
    // Twenty addresses at once, five wrong passwords each.
    std::atomic<int> refused{0};
    // Twenty addresses with five tries each reach the hundred exactly. Five per address is as far
    // as one can go before its own window starts to refuse it, so the failures have to be spread
    // out.
    std::vector<std::thread> guessers;
    for (int a = 0; a < 20; ++a)
        guessers.emplace_back([&, a]() {
            // The loop variable `a` is captured by value because it changes while the threads run;
            // the server and the atomic counter are shared by reference and outlive the threads,
            // which are joined before the counter is read.
            for (int i = 0; i < 5; ++i)
                if (refusedPassword(ask(server, {"/INFO"}, QString("127.0.1.%1").arg(a + 1), "GRESIT"))) ++refused;
        });
    for (auto& t : guessers) t.join();
    ASSERT_EQ(refused, 100);
    EXPECT_TRUE(throttled(ask(server, {"/INFO"}, "127.0.2.1")));
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.3")));
    // The reset from the new address: same answer as always, and its password works there.
    const RawReply mailed = ask(server, {"/EMAIL_PASS"}, "127.0.2.1", "GRESIT");
    ASSERT_TRUE(mailed.complete);
    QDir outbox(server.store() + "/outbox");
    const auto mails = outbox.entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(mails.size(), 1);
    // Mails wait as files in the outbox. The password is the last word of the mail, so it is found
    // by trimming the text and taking what follows the last space.
    const QString password = QString::fromUtf8(readFile(outbox.filePath(mails.last()))).trimmed().section(' ', -1);
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.2.1", password)));
    // One second past the hour, the failures no longer count, and an address without any history
    // gets in with the ordinary password.
    server.advance(3601);
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.2.2")));
}

// Codes: five wrong in a row refuse the pair (a new code is mailed after five tries on
// one), the window survives a restart, and after it the right code verifies.
TEST_F(RemoteAbuse, CodeGuessesAreThrottled) {
    const QString fresh = "nou@primaria.ro";
    // An exchange with an unknown address registers it with the password given. The account can
    // log in at once but stays unverified, shown by /CODCONF NO, until the mailed code comes back.
    const RawReply created = ask(server, {"/INFO"}, "127.0.0.2", "ALTA", fresh);
    ASSERT_TRUE(loggedIn(created)) << created.text().toStdString();
    EXPECT_TRUE(created.text().contains("/CODCONF NO"));
    const QString first = server.lastCode();
    ASSERT_EQ(first.size(), 6);
    // A wrong code of the right form: one higher, wrapped at a million and padded to six digits.
    // 004217 gives 004218, and 999999 gives 000000 instead of a seventh digit.
    const QByteArray wrong = QString::number((first.toInt() + 1) % 1000000).rightJustified(6, '0').toLatin1();
    for (int i = 0; i < 5; ++i) {
        const RawReply r = ask(server, {"/CHECKCOD " + wrong, "/INFO"}, "127.0.0.2", "ALTA", fresh);
        EXPECT_TRUE(r.text().contains("/CODCONF NO")) << i;
    }
    const QString second = server.lastCode();
    EXPECT_NE(second, first);  // five tries used the first code up
    // The code sent here is the right one, read from the newest mail. It is still refused because
    // the five failures closed the window for this pair of address and account, so a correct guess
    // inside it is worth nothing.
    const RawReply refused = ask(server, {"/CHECKCOD " + second.toLatin1(), "/INFO"}, "127.0.0.2", "ALTA", fresh);
    EXPECT_TRUE(refused.text().contains("/MSG_DLG Prea multe incercari. Reincercati peste 1 minute."))
        << refused.text().toStdString();
    EXPECT_TRUE(refused.text().contains("/CODCONF NO"));
    // As with passwords, the window has to outlive the process; the same right code stays refused
    // after the restart and is accepted once 61 seconds have gone by.
    ASSERT_TRUE(server.restart());
    EXPECT_TRUE(ask(server, {"/CHECKCOD " + second.toLatin1(), "/INFO"}, "127.0.0.2", "ALTA", fresh)
                    .text()
                    .contains("Prea multe incercari"));
    server.advance(61);
    const RawReply ok = ask(server, {"/CHECKCOD " + second.toLatin1(), "/INFO"}, "127.0.0.2", "ALTA", fresh);
    EXPECT_TRUE(ok.text().contains("/CODCONF OK")) << ok.text().toStdString();
}

// At most five codes a day: once they are used up nothing verifies until the next day.
TEST_F(RemoteAbuse, FiveCodesADay) {
    const QString fresh = "nou@primaria.ro";
    ASSERT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.2", "ALTA", fresh)));
    // Each round spends the current code with five wrong tries. The registration mailed the first
    // code and the first four rounds bring one more each, which makes five; the fifth round spends
    // the last without a sixth being sent. The hour added after each round takes the throttling
    // window out of the way, and five of them stay well inside a day.
    for (int round = 0; round < 5; ++round) {
        const QString code = server.lastCode();
        const QByteArray wrong = QString::number((code.toInt() + 1) % 1000000).rightJustified(6, '0').toLatin1();
        for (int i = 0; i < 5; ++i) ask(server, {"/CHECKCOD " + wrong, "/INFO"}, "127.0.0.2", "ALTA", fresh);
        server.advance(3601);
    }
    const int mails = QDir(server.store() + "/outbox").entryList(QDir::Files).size();
    EXPECT_EQ(mails, 5);
    // The right code of the last mail, yet its five tries are gone, so it cannot verify any more.
    const QString last = server.lastCode();
    EXPECT_TRUE(ask(server, {"/CHECKCOD " + last.toLatin1(), "/INFO"}, "127.0.0.2", "ALTA", fresh)
                    .text()
                    .contains("/CODCONF NO"));
    // A day later the used-up code still does not verify, but presenting it makes the server mail
    // a new one. The newest code must therefore be read after this exchange and not before it.
    server.advance(86400);
    const RawReply renewed = ask(server, {"/CHECKCOD " + last.toLatin1(), "/INFO"}, "127.0.0.2", "ALTA", fresh);
    EXPECT_TRUE(renewed.text().contains("cod nou")) << renewed.text().toStdString();
    const QString next = server.lastCode();
    EXPECT_TRUE(ask(server, {"/CHECKCOD " + next.toLatin1(), "/INFO"}, "127.0.0.2", "ALTA", fresh)
                    .text()
                    .contains("/CODCONF OK"));
}

// Five new accounts an hour from one address; another address is not touched; the count
// survives a restart.
TEST_F(RemoteAbuse, RegistrationsAreThrottledPerAddress) {
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.4", "ALTA", QString("cont%1@primaria.ro").arg(i)))) << i;
    // The sixth account from this address is refused while its name, cont5, stays free: the same
    // name is tried again after the restart and finally registered once the hour has passed.
    const RawReply sixth = ask(server, {"/INFO"}, "127.0.0.4", "ALTA", "cont5@primaria.ro");
    EXPECT_TRUE(refusedPassword(sixth));
    EXPECT_TRUE(sixth.text().contains("/MSG_DLG Prea multe conturi noi")) << sixth.text().toStdString();
    // A different address with a different name, showing that the count belongs to the address and
    // not to the server as a whole.
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.5", "ALTA", "cont6@primaria.ro")));
    ASSERT_TRUE(server.restart());
    EXPECT_TRUE(refusedPassword(ask(server, {"/INFO"}, "127.0.0.4", "ALTA", "cont5@primaria.ro")));
    server.advance(3601);
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.4", "ALTA", "cont5@primaria.ro")));
}

// Addresses that are not local@domain.tld make no account and no mail; headers of the
// mails that are written hold only the server's own lines.
TEST_F(RemoteAbuse, RegistrationChecksTheAddress) {
    // Each entry breaks the form in its own way: empty, no @, a path, a NUL, an overlong local
    // part, a line break with a header after it, a domain without a dot, two @, a leading or a
    // double dot, a label starting with a hyphen, a digit in the last label. The NUL is added as a
    // QChar because a string literal would end at it.
    const std::vector<QString> bad = {
        "", "a", "../../etc/passwd", QString("a") + QChar(0) + "@b.ro", QString(10000, 'a') + "@b.ro",
        "x@y.ro\r\nBcc: all@victim.ro", "x@y", "x@@y.ro", ".x@y.ro", "x..y@z.ro", "x@-y.ro", "x@y.r0",
    };
    for (const QString& e : bad) {
        const RawReply r = ask(server, {"/INFO"}, "127.0.0.6", "ALTA", e);
        // A connection the server breaks off counts as refused here as well, since an incomplete
        // reply is not a login.
        EXPECT_FALSE(loggedIn(r)) << e.left(40).toStdString();
    }
    EXPECT_TRUE(QDir(server.store() + "/outbox").entryList(QDir::Files).isEmpty());
    // From the same address as the bad ones: the refused attempts must not use up its five
    // registrations an hour.
    ASSERT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.6", "ALTA", "bun@primaria.ro")));
    const auto mails = QDir(server.store() + "/outbox").entryList(QDir::Files);
    ASSERT_EQ(mails.size(), 1);
    const QString mail = QString::fromUtf8(readFile(server.store() + "/outbox/" + mails[0]));
    const QString head = mail.section("\r\n\r\n", 0, 0);
    QStringList names;
    for (const QString& line : head.split("\r\n")) names << line.section(':', 0, 0);
    // The names are compared as a whole list, in order, so a header smuggled in through the
    // address would show up as an extra entry.
    EXPECT_EQ(names, (QStringList{"From", "To", "Subject", "Date", "MIME-Version", "Content-Type",
                                  "Content-Transfer-Encoding"}));
    EXPECT_TRUE(head.contains("\r\nTo: bun@primaria.ro\r\n"));
    // The command line applies the same check; a malformed address ends it with exit code 2.
    EXPECT_EQ(server.command({"add-account", "x@y.ro\nBcc: z@w.ro", "P"}), 2);
}

// /EMAIL_PASS: the old password keeps working; the temporary one works for any number of
// exchanges until a new password is set with it, and not after 30 minutes.
TEST_F(RemoteAbuse, PasswordByMailKeepsTheOldOne) {
    // Takes the last mail by file name, which is the newest as long as the names sort by time, and
    // returns its last word. Without any mail the result is empty.
    auto mailedPassword = [this]() {
        QDir outbox(server.store() + "/outbox");
        const auto mails = outbox.entryList(QDir::Files, QDir::Name);
        return mails.isEmpty() ? QString()
                               : QString::fromUtf8(readFile(outbox.filePath(mails.last()))).trimmed().section(' ', -1);
    };
    const RawReply r = ask(server, {"/EMAIL_PASS"}, "127.0.0.2", "GRESIT");
    ASSERT_TRUE(r.complete);
    EXPECT_TRUE(r.text().contains("/MSG_DLG ")) << r.text().toStdString();
    const QString temp = mailedPassword();
    ASSERT_EQ(temp.size(), 10);
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.2")));
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.2", temp)));
    EXPECT_TRUE(loggedIn(ask(server, {"/GET_STOC"}, "127.0.0.2", temp)));
    // The same answer for an address without an account, and no mail.
    const RawReply none = ask(server, {"/EMAIL_PASS"}, "127.0.0.2", "GRESIT", "nimeni@primaria.ro");
    // Compared byte for byte, because the slightest difference would tell the asker which
    // addresses have an account.
    EXPECT_EQ(none.reply, r.reply);
    EXPECT_EQ(mailedPassword(), temp);
    // Used: a new password set with it ends it.
    EXPECT_TRUE(loggedIn(ask(server, {"/SET_PASS NOUA3"}, "127.0.0.2", temp)));
    EXPECT_FALSE(loggedIn(ask(server, {"/INFO"}, "127.0.0.2", temp)));
    // Setting a new password ends both earlier ones, the temporary one used to set it and the old
    // one that had worked alongside it.
    EXPECT_FALSE(loggedIn(ask(server, {"/INFO"}, "127.0.0.2", kPassword)));
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.2", "NOUA3")));
    // Expired after 30 minutes.
    ask(server, {"/EMAIL_PASS"}, "127.0.0.2", "GRESIT");
    const QString second = mailedPassword();
    ASSERT_NE(second, temp);
    // One minute past the 30 the temporary password lives; the password set in the meantime is not
    // affected by its expiry.
    server.advance(31 * 60);
    EXPECT_FALSE(loggedIn(ask(server, {"/INFO"}, "127.0.0.2", second)));
    EXPECT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.2", "NOUA3")));
    // At most five mails a day.
    for (int i = 0; i < 6; ++i) ask(server, {"/EMAIL_PASS"}, "127.0.0.2", "GRESIT");
    // Two mails were already sent above and six more are asked for here, eight in all, but the
    // outbox stops at five.
    EXPECT_EQ(QDir(server.store() + "/outbox").entryList(QDir::Files).size(), 5);
    EXPECT_FALSE(server.log().contains(temp.toUtf8()));
}

// /DEL hides at once, `undelete` brings back, the hidden one is purged after 30 days; the
// last three stay.
TEST_F(RemoteAbuse, DeletedBackupsCanBeBroughtBackUntilPurged) {
    // Five uploads leave two that may be deleted before the rule of the last three steps in.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(loggedIn(upload(server, archiveBytes(i))));
    auto ids = [this]() {
        std::vector<qint64> out;
        for (const auto& b : listing(server)) out.push_back(b.first);
        return out;
    };
    const auto all = ids();
    ASSERT_EQ(all.size(), 5u);
    // Archives are stored under their id, so the file of the oldest backup can be watched while
    // its row is hidden, brought back and finally purged.
    const QString file = server.store() + "/archives/" + QString::number(all[0]) + ".vx3";
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(loggedIn(ask(server, {"/DEL " + QByteArray::number(all[0])})));
    EXPECT_EQ(ids(), std::vector<qint64>(all.begin() + 1, all.end()));
    // A hidden backup is gone for the client in both ways: it is missing from the listing and
    // cannot be fetched by its id. The file stays on disk, which is what makes `undelete`
    // possible.
    EXPECT_FALSE(ask(server, {"/GET_FILE " + QByteArray::number(all[0])}).text().contains("#ATTACH"));
    EXPECT_TRUE(QFile::exists(file));
    ASSERT_EQ(server.command({"undelete", kEmail, QString::number(all[0])}), 0);
    EXPECT_EQ(ids(), all);
    // The backup is visible again, so there is nothing left to bring back and the command reports
    // a failure.
    EXPECT_NE(server.command({"undelete", kEmail, QString::number(all[0])}), 0);

    EXPECT_TRUE(loggedIn(ask(server, {"/DEL " + QByteArray::number(all[0])})));
    EXPECT_TRUE(loggedIn(ask(server, {"/DEL " + QByteArray::number(all[1])})));
    const RawReply kept = ask(server, {"/DEL " + QByteArray::number(all[2])});
    EXPECT_TRUE(kept.text().contains("/MSG_DLG Ultimele 3 salvari nu pot fi sterse.")) << kept.text().toStdString();
    EXPECT_EQ(ids(), std::vector<qint64>(all.begin() + 2, all.end()));
    // 29 days keep the file, and the two added below make 31, past the limit of 30. An exchange
    // follows each step of the clock so that the server has a chance to purge before the file is
    // looked for; its reply does not matter.
    server.advance(29 * 86400);
    ask(server, {"/INFO"});
    EXPECT_TRUE(QFile::exists(file));
    server.advance(2 * 86400);
    ask(server, {"/INFO"});
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_NE(server.command({"undelete", kEmail, QString::number(all[0])}), 0);
    EXPECT_EQ(ids(), std::vector<qint64>(all.begin() + 2, all.end()));
}

// The quota counts hidden backups and refuses the upload that would pass it; an account
// that is not verified uploads nothing.
TEST(RemoteStore, QuotaAndVerification) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    const QByteArray a = archiveBytes(1, 20000), b = archiveBytes(2, 20000);
    test::ServerProcess server;
    ASSERT_TRUE(server.addAccount(kEmail, kPassword));
    // Room for four archives and a half. The two archives differ in content but are made from the
    // same number of letters and come out nearly equal in size, so four uploads fit and the fifth
    // does not.
    ASSERT_TRUE(server.start({"--quota", QString::number(a.size() * 4 + a.size() / 2)}));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(loggedIn(upload(server, i % 2 ? a : b)));
    const RawReply full = upload(server, a);
    EXPECT_TRUE(full.text().contains("/MSG_DLG Spatiul contului este plin")) << full.text().toStdString();
    EXPECT_TRUE(full.text().contains("/FAIL"));
    const auto rows = listing(server);
    ASSERT_EQ(rows.size(), 4u);
    // Deleting frees nothing at once: the hidden file still counts, so the next upload is refused
    // just like the one before, though the listing is down to three.
    ASSERT_TRUE(loggedIn(ask(server, {"/DEL " + QByteArray::number(rows[0].first)})));
    EXPECT_TRUE(upload(server, a).text().contains("Spatiul contului este plin"));  // still on disk
    EXPECT_EQ(listing(server).size(), 3u);

    ASSERT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.1", "ALTA", "nou@primaria.ro")));
    const QStringList archives = filesIn(server.store() + "/archives");
    const RawReply unverified = upload(server, b, "x", "nou@primaria.ro", "ALTA");
    EXPECT_TRUE(unverified.text().contains("Contul nu este verificat")) << unverified.text().toStdString();
    EXPECT_TRUE(unverified.text().contains("/FAIL"));
    // The folder is compared as well as the reply, so a refused archive that was stored all the
    // same would be noticed.
    EXPECT_EQ(filesIn(server.store() + "/archives"), archives);
}

// 300 idle TCP connections and 50 TLS connections trickling a hello from other loopback
// addresses do not keep an office out; a peer that says nothing is gone within 10 s.
TEST(RemoteConnections, IdleAndTricklingPeersDoNotCrowdOut) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    test::ServerProcess server;
    ASSERT_TRUE(server.addAccount(kEmail, kPassword));
    ASSERT_TRUE(server.start());
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 300; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(QString("127.0.0.%1").arg(2 + i / 10)), 0);
        s->connectToHost("127.0.0.1", server.port());
        idle.push_back(std::move(s));
    }
    std::vector<std::unique_ptr<QSslSocket>> trickling;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(test::certificates().ca));
    for (int i = 0; i < 50; ++i) {
        auto s = std::make_unique<QSslSocket>();
        s->setSslConfiguration(conf);
        s->bind(QHostAddress(QString("127.0.0.%1").arg(40 + i / 5)), 0);
        s->connectToHostEncrypted("127.0.0.1", server.port());
        trickling.push_back(std::move(s));
    }
    const QByteArray hello = encodeFrame(FrameHello, helloPayload(user(kEmail), room(kPassword)));
    QTimer trickle;
    int sent = 0;
    // Each half second every encrypted socket gets one more byte of the hello. The sending stops
    // one byte short, so the peers look busy but their hello is not completed.
    QObject::connect(&trickle, &QTimer::timeout, [&]() {
        for (auto& s : trickling)
            if (s->isEncrypted() && sent < hello.size() - 1) s->write(hello.mid(sent, 1));
        ++sent;
    });
    trickle.start(500);
    // The sockets connect and the timer fires only while events are processed, so two seconds of
    // that bring the crowd into place before the office arrives.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    test::TestFolders f;
    ExchangeOptions o;
    const quint16 port = server.port();
    o.address = [port]() { return std::optional<ServerAddress>(ServerAddress{"127.0.0.1", port}); };
    o.caFile = test::certificates().ca;
    o.timeoutMs = 10000;
    RemoteExchange ex(f.workplace(), o);
    QElapsedTimer served;
    served.start();
    QString reply, error;
    ASSERT_TRUE(ex.run(RemoteUserName(kEmail), RemoteRoom(kPassword, "", ""), {"/GET_STOC"}, {}, &reply, &error))
        << error.toStdString();
    EXPECT_LT(served.elapsed(), 10000);
    EXPECT_TRUE(readFile(reply).startsWith("/PASS OK\r\n"));

    // A peer that sends nothing at all.
    QTcpSocket silent;
    silent.connectToHost("127.0.0.1", server.port());
    ASSERT_TRUE(silent.waitForConnected(5000));
    // The server should hang up after 10 seconds; the check allows one more, and the loop gives up
    // after 15 so that a server that keeps the connection fails the test and does not hang it.
    QElapsedTimer closed;
    closed.start();
    while (silent.state() == QAbstractSocket::ConnectedState && closed.elapsed() < 15000) silent.waitForReadyRead(200);
    EXPECT_NE(silent.state(), QAbstractSocket::ConnectedState);
    EXPECT_LT(closed.elapsed(), 11000);
}

// Sixteen working connections of one address: the seventeenth is not let in and the
// client says the server is busy; another address still gets in.
TEST(RemoteConnections, SixteenPerAddress) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    test::ServerProcess server;
    ASSERT_TRUE(server.addAccount(kEmail, kPassword));
    ASSERT_TRUE(server.start());
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(test::certificates().ca));
    std::vector<std::unique_ptr<QSslSocket>> held;
    // Opens an encrypted connection from the given address, sends a full hello and returns the
    // first byte of the answer, which is the type of the frame. Zero means that the connection or
    // the answer did not come. An answered socket moves into `held`, because letting it go would
    // close it and free its place.
    auto hold = [&](const QString& local) {
        auto s = std::make_unique<QSslSocket>();
        s->setSslConfiguration(conf);
        s->bind(QHostAddress(local), 0);
        s->connectToHostEncrypted("127.0.0.1", server.port());
        if (!s->waitForEncrypted(10000)) return char(0);
        s->write(encodeFrame(FrameHello, helloPayload(user(kEmail), room(kPassword))));
        if (!s->waitForReadyRead(10000)) return char(0);
        const char answer = s->read(1).at(0);
        held.push_back(std::move(s));
        return answer;
    };
    for (int i = 0; i < 16; ++i) ASSERT_EQ(hold("127.0.0.1"), FrameAccepted) << i;
    EXPECT_EQ(hold("127.0.0.1"), FrameNotLetIn);
    EXPECT_EQ(hold("127.0.0.2"), FrameAccepted);

    test::TestFolders f;
    ExchangeOptions o;
    const quint16 port = server.port();
    o.address = [port]() { return std::optional<ServerAddress>(ServerAddress{"127.0.0.1", port}); };
    o.caFile = test::certificates().ca;
    RemoteExchange ex(f.workplace(), o);
    QString reply, error;
    EXPECT_FALSE(ex.run(RemoteUserName(kEmail), RemoteRoom(kPassword, "", ""), {"/INFO"}, {}, &reply, &error));
    EXPECT_EQ(error, "Serverul este ocupat. Reincercati in cateva minute.");
}

// While the client sends, bytes trickled below the minimum rate do not keep the
// connection (a window of one second here).
TEST(RemoteConnections, TrickledRequestIsDropped) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    test::ServerProcess server;
    ASSERT_TRUE(server.addAccount(kEmail, kPassword));
    // The one-second window shortens the test; the connection should be dropped within the 5
    // seconds checked below.
    ASSERT_TRUE(server.start({"--rate-window", "1"}));
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(test::certificates().ca));
    s.setSslConfiguration(conf);
    s.connectToHostEncrypted("127.0.0.1", server.port());
    ASSERT_TRUE(s.waitForEncrypted(10000));
    s.write(encodeFrame(FrameHello, helloPayload(user(kEmail), room(kPassword))));
    ASSERT_TRUE(s.waitForReadyRead(10000));
    ASSERT_EQ(s.read(1).at(0), FrameAccepted);
    // Announces 1 << 20 = 1048576 bytes. At 100 bytes every 300 ms, about 330 a second, 8 seconds
    // bring fewer than 3000, so a connection that ends here cannot have ended because the request
    // was complete.
    s.write(encodeFrame(FrameStream, streamPayload(1 << 20, "x")));
    QElapsedTimer t;
    t.start();
    while (s.state() == QAbstractSocket::ConnectedState && t.elapsed() < 8000) {
        s.write(encodeFrame(FramePacket, QByteArray(100, 'x')));
        s.waitForReadyRead(300);
    }
    EXPECT_NE(s.state(), QAbstractSocket::ConnectedState);
    EXPECT_LT(t.elapsed(), 5000);
    // The closed socket alone does not say why; the log entry shows that the rate was the reason.
    EXPECT_TRUE(server.waitForLog("too-slow", 5000));
}

// A server killed in the middle of an upload leaves a scratch file; the restart empties
// the scratch folder and the listing matches the archive files. Every file of the store
// is 0600 and every folder 0700.
TEST(RemoteStore, KilledUploadLeavesNothing) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    test::ServerProcess server;
    ASSERT_TRUE(server.addAccount(kEmail, kPassword));
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(loggedIn(upload(server, archiveBytes(1))));
    {
        QSslSocket s;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setCaCertificates(QSslCertificate::fromPath(test::certificates().ca));
        s.setSslConfiguration(conf);
        s.connectToHostEncrypted("127.0.0.1", server.port());
        ASSERT_TRUE(s.waitForEncrypted(10000));
        s.write(encodeFrame(FrameHello, helloPayload(user(kEmail), room(kPassword))));
        ASSERT_TRUE(s.waitForReadyRead(10000));
        // Announces 4 << 20 = 4194304 bytes and then sends sixteen packets, enough for the server
        // to begin writing to its scratch folder.
        s.write(encodeFrame(FrameStream, streamPayload(4 << 20, "x")));
        for (int i = 0; i < 16; ++i) s.write(encodeFrame(FramePacket, QByteArray(kPacketSize, 'x')));
        QElapsedTimer t;
        t.start();
        while (filesIn(server.store() + "/tmp").isEmpty() && t.elapsed() < 10000) s.waitForBytesWritten(100);
        // Without a scratch file at this point the empty folder after the restart would prove
        // nothing, so the server is killed once one has been seen.
        ASSERT_FALSE(filesIn(server.store() + "/tmp").isEmpty());
        server.kill();
    }
    ASSERT_TRUE(server.restart());
    EXPECT_TRUE(filesIn(server.store() + "/tmp").isEmpty());
    const auto rows = listing(server);
    QStringList listed;
    // The expected file names are built from the listed ids, so the comparison finds both a row
    // without its file and a file without its row.
    for (const auto& r : rows) listed << QString::number(r.first) + ".vx3";
    EXPECT_EQ(filesIn(server.store() + "/archives"), listed);
    ASSERT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.1", "ALTA", "nou@primaria.ro")));  // a mail too

    QDirIterator it(server.store(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask leaves the nine permission bits; the rest of st_mode holds the file type, which
        // decides between the two expected values.
        EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << path.toStdString();
        files += S_ISDIR(st.st_mode) ? 0 : 1;
    }
    EXPECT_GE(files, 4);  // accounts.db and its WAL files, an archive, a mail
    struct stat st = {};
    // The iterator returns what lies inside the store but not the store folder itself, so that one
    // is checked separately.
    ASSERT_EQ(::stat(QFile::encodeName(server.store()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The accounts.db of the first layout is upgraded in place: its account, its backups and
// its files stay.
TEST(RemoteStore, FirstLayoutIsUpgraded) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    test::ServerProcess server;
    ASSERT_TRUE(server.addAccount(kEmail, kPassword));  // a hash made the usual way
    const QString db = server.store() + "/accounts.db";
    QString hash;
    {
        sqlite3* h = nullptr;
        // The hash is read straight from the database and kept, so the old-style account made
        // below accepts the same password without this test knowing how hashes are formed.
        ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &h), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(h, "SELECT hash FROM accounts", -1, &q, nullptr);
        ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
        hash = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
        sqlite3_close(h);
    }
    // Removes the whole store, the database's companion files included, so that nothing of the
    // current layout is left beside the old one. The path for the archives also recreates the
    // store folder.
    QDir(server.store()).removeRecursively();
    QDir().mkpath(server.store() + "/archives");
    const QByteArray archive = archiveBytes(5);
    // The name matches the id 7 of the row inserted below; the half request next to it stands for
    // an upload cut short, which the start has to clear away.
    ASSERT_TRUE(writeFile(server.store() + "/archives/7.vx3", archive));
    ASSERT_TRUE(writeFile(server.store() + "/tmp/req-3-123456.part", "half"));
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &h), SQLITE_OK);
        // The account is entered as verified, since an unverified one may not upload and the last
        // step of this test does. The backup row carries the real size of the archive file and an
        // id given by hand.
        const QByteArray sql =
            "CREATE TABLE accounts(email TEXT PRIMARY KEY COLLATE NOCASE, hash TEXT NOT NULL,"
            " created TEXT NOT NULL, verified INTEGER NOT NULL, code TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,"
            " reset_at INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE backups(id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL COLLATE NOCASE,"
            " stamp TEXT NOT NULL, remark TEXT NOT NULL, size INTEGER NOT NULL);"
            "INSERT INTO accounts VALUES('birou@primaria.ro', '" + hash.toUtf8() + "', '2024-01-02', 1, '', 0, 0);"
            "INSERT INTO backups VALUES(7, 'birou@primaria.ro', '2024-01-03T10:00:00', 'veche', " +
            QByteArray::number(archive.size()) + ");";
        ASSERT_EQ(sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
    }
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(filesIn(server.store() + "/tmp").isEmpty());
    const RawReply info = ask(server, {"/INFO"});
    ASSERT_TRUE(loggedIn(info)) << info.text().toStdString();
    // The creation day inserted as 2024-01-02 comes back in the day.month.year form, which shows
    // that the old row was read and not replaced by a new account.
    EXPECT_TRUE(info.text().contains("/DATAIN 02.01.2024"));
    const auto rows = listing(server);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, 7);
    EXPECT_EQ(rows[0].second, "veche");
    const RawReply got = ask(server, {"/GET_FILE 7"});
    EXPECT_TRUE(got.reply.endsWith(archive));
    // The upgraded store must also take new backups, not just show the old one: one row from
    // before and one from now make two.
    ASSERT_TRUE(loggedIn(upload(server, archiveBytes(6))));
    EXPECT_EQ(listing(server).size(), 2u);
}

// SIGTERM: a request in progress is finished, then the server ends by itself.
TEST(RemoteService, TerminateFinishesTheRequestInProgress) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    test::ServerProcess server;
    ASSERT_TRUE(server.addAccount(kEmail, kPassword));
    ASSERT_TRUE(server.start());
    const QByteArray archive = archiveBytes(3, 200000);
    // Builds the whole request first so that it can be sent in two parts with the signal between
    // them.
    const QByteArray request = requestFile({"/PUT_FILE inainte de oprire"}, {{"Srv", archive}});
    QSslSocket s;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(test::certificates().ca));
    s.setSslConfiguration(conf);
    s.connectToHostEncrypted("127.0.0.1", server.port());
    ASSERT_TRUE(s.waitForEncrypted(10000));
    s.write(encodeFrame(FrameHello, helloPayload(user(kEmail), room(kPassword))));
    ASSERT_TRUE(s.waitForReadyRead(10000));
    // Reads exactly the five bytes of the acceptance frame, so that the frame reader used further
    // down starts at the beginning of the next frame.
    ASSERT_EQ(s.read(5), encodeFrame(FrameAccepted));
    s.write(encodeFrame(FrameStream, streamPayload(request.size(), "x")));
    // The full size was announced but just the first 1000 bytes go out now, which leaves the
    // server waiting in the middle of the request.
    s.write(encodeFrame(FramePacket, request.left(1000)));
    ASSERT_TRUE(s.waitForBytesWritten(5000));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) s.waitForReadyRead(50);
    // Half a second was left for the server to take in the first part; after the signal the
    // connection is watched for another second and must still be open, because the request is not
    // finished.
    server.process().terminate();
    while (t.elapsed() < 1500) s.waitForReadyRead(50);
    ASSERT_EQ(s.state(), QAbstractSocket::ConnectedState);
    s.write(encodeFrame(FramePacket, request.mid(1000)));
    FrameReader reader;
    QByteArray reply;
    qint64 announced = -1;
    // Collects packets until the size announced by the stream frame is reached. Until that frame
    // has come `announced` is -1, so the loop goes on, and the 20 second limit ends it if the
    // reply stays incomplete.
    while (t.elapsed() < 20000 && (announced < 0 || reply.size() < announced)) {
        s.waitForReadyRead(200);
        reader.append(s.readAll());
        while (auto f = reader.next()) {
            if (f->type == FrameStream) announced = *parseStreamSize(f->payload);
            if (f->type == FramePacket) reply += f->payload;
        }
    }
    EXPECT_TRUE(reply.startsWith("/PASS OK\r\n")) << reply.toStdString();
    EXPECT_FALSE(reply.contains("/FAIL"));
    // waitForFinished returns false for a process that has already ended, so the state is asked
    // first.
    ASSERT_TRUE(server.process().state() == QProcess::NotRunning || server.process().waitForFinished(30000));
    EXPECT_EQ(server.process().exitCode(), 0);
    EXPECT_EQ(server.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(filesIn(server.store() + "/archives").size(), 1);
}

// --sendmail: each mail is handed to the program with its recipient and leaves the
// outbox; the configuration file gives the same options as the command line.
TEST(RemoteService, MailIsHandedToSendmail) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    test::TestFolders f;
    const QString script = f.path("sendmail");
    const QString sent = f.path("sent");
    QDir().mkpath(sent);
    ASSERT_TRUE(writeFile(script, ("#!/bin/sh\nn=$(date +%s%N)\nprintf '%s\\n' \"$@\" > " + sent + "/$n.args\ncat > " +
                                   sent + "/$n.mail\n")
                                      .toUtf8()));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::ServerProcess server;
    ASSERT_TRUE(server.addAccount(kEmail, kPassword));
    // One option is written with a space and the other with an equals sign, below a comment line,
    // so the start covers all three forms of line.
    server.writeConfig(("# the service's options\nsendmail " + script + "\nmail-from = salvari@judet.ro\n").toUtf8());
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(loggedIn(ask(server, {"/INFO"}, "127.0.0.2", "ALTA", "nou@primaria.ro")));
    QElapsedTimer t;
    // Two waits share one limit of 10 seconds. The .mail file exists as soon as the script begins
    // to write it, so the second wait, for the outbox to empty, shows that the server has finished
    // handing it over. Sleeping is fine here because the server is a process of its own.
    t.start();
    while (t.elapsed() < 10000 && QDir(sent).entryList({"*.mail"}, QDir::Files).isEmpty()) QThread::msleep(50);
    while (t.elapsed() < 10000 && !QDir(server.store() + "/outbox").entryList(QDir::Files).isEmpty()) QThread::msleep(50);
    const auto mails = QDir(sent).entryList({"*.mail"}, QDir::Files);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(QDir(server.store() + "/outbox").entryList(QDir::Files).isEmpty());
    const QString mail = QString::fromUtf8(readFile(sent + "/" + mails[0]));
    EXPECT_TRUE(mail.startsWith("From: salvari@judet.ro\r\nTo: nou@primaria.ro\r\n")) << mail.toStdString();
    const QString args = QString::fromUtf8(readFile(sent + "/" + QString(mails[0]).replace(".mail", ".args")));
    // -i keeps a line with a lone dot from ending the mail, and -- ends the options, so a
    // recipient that starts with a dash could not be taken for one.
    EXPECT_EQ(args, "-i\n--\nnou@primaria.ro\n");
}

}  // namespace
