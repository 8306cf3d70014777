// The remote backup exchange: the command file both ways, the reply's attachments and
// the peers that misbehave, over TLS on 127.0.0.1.
#include "remote_support.h"

#include "safety/remote/CommandFile.h"
#include "safety/remote/RemoteExchange.h"
#include "support/TestFolders.h"
#include "support/Programs.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::remote;
using focuvia::test::readFile;
using focuvia::test::writeFile;

namespace {

// Tests the exchange from the format of its files up to the wire. Hand-written replies go through
// ReadReplyFile, and addresses and field texts through their parsers; the TLS tests run a
// RemoteExchange against a ScriptedServer that can stay silent, cut the connection or show a bad
// certificate. run() puts the commands and attachments in a request file, sends it and hands back
// the path of a reply file, which is parsed in a separate step. Several tests end by listing the
// scratch folder, because a failed exchange must leave nothing there.
QStringList scratchFiles(const Workplace& w) {
    QStringList out;
    QDirIterator it(w.tempFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QFileInfo(it.next()).fileName();
    return out;
}

// A client with its own folders that records what it says. The status callback keeps a pointer to
// this object, so an Exchange must stay where it was built.
struct Exchange {
    test::TestFolders folders;
    QStringList statuses;
    std::unique_ptr<RemoteExchange> ex;
    std::function<void(const QString&)> onStatus;  // called with each status as it is said
    // The limit is long: only the tests of a wait that must run out give a short one.
    Exchange(quint16 port, int timeoutMs = 60000, QString ca = test::certificates().ca) {
        ExchangeOptions o;
        o.address = [port]() { return std::optional<ServerAddress>(ServerAddress{"127.0.0.1", port}); };
        o.caFile = std::move(ca);
        o.timeoutMs = timeoutMs;
        ExchangeView v;
        v.status = [this](const QString& s) {
            // Recorded before the hook runs, so a hook that looks at statuses finds the new one
            // there.
            statuses << s;
            // Empty unless a test sets it; calling an empty std::function would throw.
            if (onStatus) onStatus(s);
        };
        ex = std::make_unique<RemoteExchange>(folders.workplace(), o, v);
    }
    bool run(const QStringList& commands, QString* reply, QString* error, const QStringList& attachments = {}) {
        // The user name is already in the form RemoteUserName() gives, with 095 before the
        // address.
        return ex->run("095a@b.ro", RemoteRoom("PAROLA", "X", "Y"), commands, attachments, reply, error);
    }
};

TEST(RemoteCommandFile, RequestLayoutAndReplyRoundTrip) {
    test::TestFolders f;
    const QString a = f.path("Temp/Srv");
    ASSERT_TRUE(writeFile(a, "0123456789"));
    const QString req = f.path("Temp/req.cmd");
    // The second attachment does not exist. It gets neither an #ATTACH line nor bytes, and the
    // write still succeeds.
    ASSERT_TRUE(WriteCommandFile(req, {"/PUT_FILE ***"}, {a, f.path("Temp/missing")}));
    // The layout is command lines, one #ATTACH line with the bare file name and its size, /END,
    // then the bytes with nothing between. The 10 is the length of 0123456789.
    EXPECT_EQ(readFile(req), QByteArray("/PUT_FILE ***\r\n#ATTACH Srv : 10\r\n/END\r\n0123456789"));
}

TEST(RemoteCommandFile, TwoAttachmentsAreTheLastBytesInOrder) {
    test::TestFolders f;
    const QString path = f.path("Temp/reply.cmd");
    const QByteArray ten = "AAAAAAAAAA", twenty = "BBBBBBBBBBBBBBBBBBBB";
    // The sizes say how to split what follows the end line: of the last 30 bytes the first 10 are
    // Stoc.dbf and the other 20 are 17. The keywords are in mixed case with blanks around them,
    // and must be read all the same.
    ASSERT_TRUE(writeFile(path, "/pass ok\r\n /MSG_DLG  Contul a fost creat \r\n#ATTACH Stoc.dbf : 10\r\n"
                                "#ATTACH 17 : 20\r\n /end \r\n" + ten + twenty));
    QStringList shown;
    QString error;
    // The names in braces are the attachments the caller is waiting for; a name outside this list
    // is refused.
    const auto r = ReadReplyFile(path, f.workplace().tempFolder, {"Stoc.dbf", "17"},
                                 [&](const QString& m) { shown << m; }, &error);
    ASSERT_TRUE(r) << error.toStdString();
    EXPECT_EQ(shown, QStringList{"Contul a fost creat"});
    EXPECT_EQ(readFile(f.path("Temp/Stoc.dbf")), ten);
    EXPECT_EQ(readFile(f.path("Temp/17")), twenty);
}

TEST(RemoteCommandFile, WrongPasswordStopsReading) {
    test::TestFolders f;
    const QString path = f.path("Temp/reply.cmd");
    ASSERT_TRUE(writeFile(path, "/PASS no\r\n/MSG_DLG nu se arata\r\n/CODCONF NO\r\n/END\r\n"));
    QStringList shown;
    const auto r = ReadReplyFile(path, f.workplace().tempFolder, {}, [&](const QString& m) { shown << m; }, nullptr);
    // A wrong password is a properly read reply, so a result comes back with passwordWrong set. An
    // empty result is kept for files that cannot be accepted.
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->passwordWrong);
    // The file does hold /CODCONF NO, but after the password line. An unset value shows that
    // reading stopped there, which false would not.
    EXPECT_FALSE(r->codeRequired.has_value());
    EXPECT_TRUE(shown.isEmpty());
}

TEST(RemoteCommandFile, CodeRequiredOnlyForExactNo) {
    test::TestFolders f;
    const QString path = f.path("Temp/reply.cmd");
    // Here the case matters: "no" does not ask for the code, whereas "/PASS no" in the test above
    // does count as a wrong password.
    for (const auto& [arg, required] : std::vector<std::pair<QByteArray, bool>>{{"NO", true}, {"no", false}, {"OK", false}}) {
        ASSERT_TRUE(writeFile(path, "/CODCONF " + arg + "\r\n/DATAIN 01.02.2024\r\n/END\r\n"));
        const auto r = ReadReplyFile(path, f.workplace().tempFolder, {}, {}, nullptr);
        ASSERT_TRUE(r);
        // An unset optional is not equal to false, so "no" and "OK" must also have set the value.
        EXPECT_EQ(r->codeRequired, required) << arg.constData();
        EXPECT_EQ(r->createdOn, "01.02.2024");
    }
}

// Bad peers: names with a folder part or "..", names not asked for, sizes that are
// negative, not numbers or do not match the bytes: refused, nothing written anywhere.
TEST(RemoteCommandFile, RefusedAttachments) {
    struct Case {
        const char* what;
        QByteArray attach;
        QByteArray body;
    };
    // The body is three bytes. The cases about names announce 3, so the size is right and the name
    // alone is at fault; 2 and 4 miss it on either side. In "twice" the sizes 1 and 2 add up to 3,
    // so the refusal must come from the repeated name, compared without regard to case.
    const std::vector<Case> cases = {
        {"parent folder", "#ATTACH ../Stoc.dbf : 3\r\n", "abc"},
        {"dots only", "#ATTACH .. : 3\r\n", "abc"},
        {"folder part", "#ATTACH sub/Stoc.dbf : 3\r\n", "abc"},
        {"backslash", "#ATTACH sub\\Stoc.dbf : 3\r\n", "abc"},
        {"absolute", "#ATTACH @ROOT@/elsewhere/Stoc.dbf : 3\r\n", "abc"},  // a folder of the test's own
        {"not expected", "#ATTACH Cereri.dbf : 3\r\n", "abc"},
        {"negative", "#ATTACH Stoc.dbf : -3\r\n", "abc"},
        {"not a number", "#ATTACH Stoc.dbf : 3x\r\n", "abc"},
        {"oversized", "#ATTACH Stoc.dbf : 99999999999\r\n", "abc"},
        {"more than announced", "#ATTACH Stoc.dbf : 2\r\n", "abc"},
        {"less than announced", "#ATTACH Stoc.dbf : 4\r\n", "abc"},
        {"twice", "#ATTACH Stoc.dbf : 1\r\n#ATTACH stoc.DBF : 2\r\n", "abc"},
        {"no end line", "", ""},
    };
    for (const Case& c : cases) {
        test::TestFolders f;
        const QString path = f.path("Temp/reply.cmd");
        // Wrapped in QByteArray because == on two char pointers would compare addresses, not text.
        const QByteArray end = QByteArray(c.what) == "no end line" ? "" : "/END\r\n";
        QByteArray attach = c.attach;
        // Points the absolute name into this test's own folder, so a file written by mistake lands
        // where the listing below finds it.
        attach.replace("@ROOT@", QFile::encodeName(f.root()));
        // The folder must exist; otherwise a write there would fail for lack of a folder and hide
        // that the name had been accepted.
        ASSERT_TRUE(QDir().mkpath(f.path("elsewhere")));
        ASSERT_TRUE(writeFile(path, "/PASS OK\r\n" + attach + end + c.body));
        QString error;
        EXPECT_FALSE(ReadReplyFile(path, f.workplace().tempFolder, {"Stoc.dbf"}, {}, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        QStringList all;
        QDirIterator it(f.root(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) all << QFileInfo(it.next()).fileName();
        // Only the reply itself may be left. This also covers "twice", where the first attachment
        // alone would have been acceptable.
        EXPECT_EQ(all, QStringList{"reply.cmd"}) << c.what;
        EXPECT_FALSE(QFile::exists(f.path("elsewhere/Stoc.dbf"))) << c.what;
    }
}

TEST(RemoteAddress, AddressFileIsValidated) {
    struct Case {
        QString text;
        QString host;
        int port;  // 0: refused
    };
    // Blanks and line ends are taken off before the length is checked, and without a port 1235 is
    // used. srv.ro has 6 characters and the long name 32, outside 7 to 20. A port must be digits
    // only and lie in 1 to 65535, so 0, 70000 and 12ab are refused.
    const std::vector<Case> cases = {
        {"  backup.example.ro \r\n", "backup.example.ro", 1235},
        {"10.0.0.12", "10.0.0.12", 1235},
        {"10.0.0.12:4443\n", "10.0.0.12", 4443},
        {"srv.ro", "", 0},                       // shorter than 7
        {"a-very-long-host-name.example.ro", "", 0},  // longer than 20
        {"bad host!.ro", "", 0},
        {"host.ro:0", "", 0},
        {"host.ro:70000", "", 0},
        {"host.ro:12ab", "", 0},
        {"-bad.example", "", 0},
    };
    for (const Case& c : cases) {
        const auto a = ParseServerAddress(c.text);
        // 0 can mark a refusal in the table because it is never a valid port in a result.
        if (c.port == 0) {
            EXPECT_FALSE(a) << c.text.toStdString();
        } else {
            ASSERT_TRUE(a) << c.text.toStdString();
            EXPECT_EQ(a->host, c.host);
            EXPECT_EQ(a->port, c.port);
        }
    }
}

TEST(RemoteAddress, UserNameAndRoom) {
    EXPECT_EQ(RemoteUserName("ab@c.ro"), "095ab@c.ro");
    // The room has a fixed width of 140: the password filled with blanks to 40, so PAROLA gets 34
    // of them, then 100 for the name and place. Quotes are dropped and the double blank becomes
    // one, which gives "Primaria X /Iasi".
    const QString room = RemoteRoom("PAROLA", " Primaria  \"X\" ", "Iasi");
    EXPECT_EQ(room.size(), 140);
    EXPECT_EQ(room.left(40), QString("PAROLA").leftJustified(40));
    EXPECT_EQ(room.mid(40).trimmed(), "Primaria X /Iasi");
}

TEST(RemoteExchangeTls, RequestAndReplyCrossInTls) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    test::ScriptedServer server;
    server.reply = "/PASS OK\r\n/END\r\n";
    Exchange e(server.serverPort());
    QString reply, error;
    ASSERT_TRUE(e.run({"/CHECKCOD 001234", "/INFO"}, &reply, &error)) << error.toStdString();
    // The server got the two commands in order and the end line, which the caller does not pass.
    EXPECT_EQ(server.request, QByteArray("/CHECKCOD 001234\r\n/INFO\r\n/END\r\n"));
    EXPECT_EQ(readFile(reply), server.reply);
    // The order is checked as well as the texts. The test that closes the window waits for the
    // fourth one, so a changed text must be changed there too.
    EXPECT_EQ(e.statuses, (QStringList{"Verific conexiunea...", "Conectare Server...", "Transmit comanda...",
                                       "Astept raspuns...", "Primesc raspunsul..."}));
    // The request file is gone once the server had it; only the reply is left.
    EXPECT_EQ(scratchFiles(e.folders.workplace()), QStringList{QFileInfo(reply).fileName()});
}

// The failures of one exchange, each with its text; the request and reply files never
// stay behind.
TEST(RemoteExchangeTls, Failures) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    struct Case {
        const char* what;
        // Applied to a new server before the client connects; what a case does not set keeps the
        // server's own default.
        std::function<void(test::ScriptedServer&)> script;
        QString error;
        // "Serverul nu raspunde!" appears here as a status on the way, while the final error is a
        // different text.
        bool noResponseStatus = false;
        // The waits that must run out; a reply that comes is not waited for. Long enough for
        // the connection and the TLS handshake before them on a loaded machine.
        int limitMs = 5000;
    };
    // Three outcomes are told apart. Without acceptance the wait ends with its own text; without a
    // reply after acceptance a status comes first and the run is then stopped. A broken transfer
    // is an error of transmission: 16 bytes come where 1000 were announced, or 26 where 10 were.
    // Those cases have the longer limit because they must fail by the break and not by the clock.
    const std::vector<Case> cases = {
        {"never accepts", [](test::ScriptedServer& s) { s.sendAccepted = false; }, "Timp de asteptare prea mare!"},
        {"never answers", [](test::ScriptedServer& s) { s.sendReceived = false; s.sendReply = false; },
         "Oprire fortata.", true},
        {"no reply after the request", [](test::ScriptedServer& s) { s.sendReply = false; }, "Oprire fortata.", true},
        {"cut while the request goes out", [](test::ScriptedServer& s) { s.cutOnRequest = true; },
         "Eroare la transmisie.", false, 20000},
        {"cut in the middle of the reply",
         [](test::ScriptedServer& s) { s.reply = "/PASS OK\r\n/END\r\n"; s.announce = 1000; },
         "Eroare la transmisie.", false, 20000},
        {"reply larger than announced",
         [](test::ScriptedServer& s) { s.reply = "/PASS OK\r\n/END\r\n0123456789"; s.announce = 10; },
         "Eroare la transmisie.", false, 20000},
    };
    for (const Case& c : cases) {
        test::ScriptedServer server;
        c.script(server);
        Exchange e(server.serverPort(), c.limitMs);
        QString reply, error;
        EXPECT_FALSE(e.run({"/INFO"}, &reply, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // Compared both ways, so a case that should not show this status fails if it does.
        EXPECT_EQ(e.statuses.contains("Serverul nu raspunde!"), c.noResponseStatus) << c.what;
        EXPECT_TRUE(scratchFiles(e.folders.workplace()).isEmpty()) << c.what;
    }
}

TEST(RemoteExchangeTls, UntrustedOrAbsentServer) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    test::ScriptedServer server;
    server.reply = "/PASS OK\r\n/END\r\n";
    {
        // A certificate from another CA is refused before the password leaves.
        Exchange e(server.serverPort(), 60000, test::certificates().otherCa);
        QString reply, error;
        EXPECT_FALSE(e.run({"/INFO"}, &reply, &error));
        EXPECT_TRUE(error.startsWith("Certificatul serverului nu este valid: ")) << error.toStdString();
        // The client gave up during the handshake, so the server never received a command.
        EXPECT_TRUE(server.request.isEmpty());
    }
    {
        const quint16 port = server.serverPort();
        server.close();
        Exchange e(port);
        QString reply, error;
        EXPECT_FALSE(e.run({"/INFO"}, &reply, &error));
        EXPECT_EQ(error, "Serverul nu raspunde!");
    }
    {
        test::TestFolders folders;
        ExchangeOptions o;
        // No address at all stands for a missing network. It has its own message, and no request
        // file is left behind.
        o.address = []() { return std::optional<ServerAddress>(); };
        RemoteExchange ex(folders.workplace(), o);
        QString reply, error;
        EXPECT_FALSE(ex.run("095a@b.ro", "r", {"/INFO"}, {}, &reply, &error));
        EXPECT_EQ(error, "Nu aveti internet!");
        EXPECT_TRUE(scratchFiles(folders.workplace()).isEmpty());
    }
}

// Every fault of the server's certificate says so, with the TLS library's reason, and
// nothing of the request leaves; only a server that is not there "does not answer".
TEST(RemoteExchangeTls, CertificateFaultsAreToldApart) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    const auto& c = test::certificates();
    ASSERT_TRUE(c.ok);
    struct Case {
        const char* what;
        QString cert, key, ca;
        // The words come from the TLS library and not from this program, so a library with other
        // wording needs them changed here.
        const char* reason;  // a word of the library's reason
    };
    // Each case has one fault. The wrong CA goes with the good certificate, the wrong name and the
    // expired one with the right CA; the last has no CA file at all.
    const std::vector<Case> cases = {
        {"wrong CA", c.cert, c.key, c.otherCa, "issuer"},
        {"wrong name", c.wrongNameCert, c.wrongNameKey, c.ca, "host name"},
        {"expired", c.expiredCert, c.expiredKey, c.ca, "expired"},
        {"self-signed without a CA", c.selfSignedCert, c.selfSignedKey, QString(), "self-signed"},
    };
    for (const Case& k : cases) {
        test::ScriptedServer server;
        // Set before the client connects, since the certificate is shown in the handshake.
        server.certFile = k.cert;
        server.keyFile = k.key;
        server.reply = "/PASS OK\r\n/END\r\n";
        Exchange e(server.serverPort(), 5000, k.ca);
        QString reply, error;
        EXPECT_FALSE(e.run({"/INFO"}, &reply, &error)) << k.what;
        EXPECT_TRUE(error.startsWith("Certificatul serverului nu este valid: ")) << k.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(k.reason, Qt::CaseInsensitive)) << k.what << ": " << error.toStdString();
        EXPECT_TRUE(server.request.isEmpty()) << k.what;
        EXPECT_TRUE(scratchFiles(e.folders.workplace()).isEmpty()) << k.what;
    }
    // The right CA, and nobody listening: no answer.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Read while still listening, because a closed QTcpServer reports port 0. Once closed, the
    // port was just proven free, so nobody answers on it.
    const quint16 port = closed.serverPort();
    closed.close();
    Exchange e(port);
    QString reply, error;
    EXPECT_FALSE(e.run({"/INFO"}, &reply, &error));
    EXPECT_EQ(error, "Serverul nu raspunde!");
}

// A field of a command never makes a second line: CR, LF, NUL and the other control
// characters are dropped, a tab is a blank.
TEST(RemoteCommandFile, FieldsAreOneCleanLine) {
    // The line ends are removed and nothing is put in their place, so the pieces run together on
    // one line and /DEL is no longer at the start of a line.
    EXPECT_EQ(CleanFieldText("innocent\n/DEL 15\r\n/SET_PASS HIJACKED"), "innocent/DEL 15/SET_PASS HIJACKED");
    // The NUL is added as a QChar because a string literal would end at it. U+0085 and U+2028 go
    // too: they are line breaks in Unicode, though neither CR nor LF.
    EXPECT_EQ(CleanFieldText(QString("a") + QChar(0) + "b\tc" + QChar(0x1B) + QChar(0x85) + QChar(0x2028) + "d"), "ab cd");
    EXPECT_EQ(CleanFieldText("Primaria Iasi - ţară"), "Primaria Iasi - ţară");
    test::TestFolders f;
    const QString req = f.path("Temp/req.cmd");
    // The whole command is cleaned again when it is written, so a caller that did not clean a
    // field still gets one line per command.
    ASSERT_TRUE(WriteCommandFile(req, {"/PUT_FILE a\nb\r\n/DEL 1"}, {}));
    EXPECT_EQ(readFile(req), QByteArray("/PUT_FILE ab/DEL 1\r\n/END\r\n"));
    EXPECT_EQ(RemoteUserName("a@b.ro\r\n/DEL 1"), "095a@b.ro/DEL 1");
    // Cleaned first and padded after, so PX is filled to the full 40 and what follows stays in its
    // place.
    EXPECT_EQ(RemoteRoom("P\nX", "Prim\taria", "Iasi").left(40), QString("PX").leftJustified(40));
}

// "ServerSalvari" takes any HOST[:PORT] up to 253 characters; the address file keeps its
// 7 to 20.
TEST(RemoteAddress, ServerSettingTakesLongNames) {
    const QString forty = "backup-judetean.primaria-municipiului.ro";
    ASSERT_EQ(forty.size(), 40);
    struct Case {
        QString text;
        QString host;
        int port;  // 0: refused
    };
    // An IPv6 address needs brackets to carry a port; bare, its colons belong to the address and
    // the port is 1235. The 250 letters with .ro make exactly 253 characters and are refused all
    // the same: DNS allows at most 63 in one label. srv.ro is accepted here, though the address
    // file refuses it.
    const std::vector<Case> cases = {
        {forty, forty, 1235},
        {"backup.primaria.ro:1235", "backup.primaria.ro", 1235},
        {"srv.ro", "srv.ro", 1235},
        {"10.0.0.12:4443", "10.0.0.12", 4443},
        {"[2001:db8::5]:1300", "2001:db8::5", 1300},
        {"2001:db8::5", "2001:db8::5", 1235},
        {QString(250, 'a') + ".ro", "", 0},
        {"host.ro:0", "", 0},
        {"host.ro:99999", "", 0},
        {"bad host.ro", "", 0},
        {"host.ro\n/DEL 1", "", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        const auto a = ParseServerSetting(c.text);
        if (c.port == 0) {
            EXPECT_FALSE(a) << c.text.toStdString();
        } else {
            ASSERT_TRUE(a) << c.text.toStdString();
            EXPECT_EQ(a->host, c.host);
            EXPECT_EQ(a->port, c.port);
        }
    }
    // The same 40 characters are too long for the address file, so the two parsers must keep
    // separate limits.
    EXPECT_FALSE(ParseServerAddress(forty));
}

TEST(RemoteExchangeTls, ClosingTheWindowStopsTheWait) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(test::certificates().ok);
    test::ScriptedServer server;
    server.sendReply = false;
    Exchange e(server.serverPort(), 60000);
    // The operator closes the window while the program waits for the answer.
    e.onStatus = [&](const QString& s) {
        // Queued, so stop() runs from the event loop while run() is waiting, as a click on the
        // window would, and not inside the status callback. With ex as the context object, the
        // call is dropped if the exchange is gone.
        if (s == "Astept raspuns...") QMetaObject::invokeMethod(e.ex.get(), [&] { e.ex->stop(); }, Qt::QueuedConnection);
    };
    QString reply, error;
    EXPECT_FALSE(e.run({"/INFO"}, &reply, &error));
    EXPECT_EQ(error, "Oprire fortata.");
}

}  // namespace
