// DownloadToFile against a local HTTP server, and where the remote backup finds its server.
#include "http_support.h"

#include "services/http/Download.h"
#include "support/TestFolders.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::http;
using focuvia::test::readFile;

namespace {

// The server lives in the test's own thread and answers from its signals, so DownloadToFile has to
// keep events running while it waits; a call that simply blocked would never get its answer.
TEST(DownloadToFile, BodyWrittenFreshCopyAsked) {
    test::TestFolders f;
    test::HttpTestServer server;
    QByteArray body;
    // The letters repeat every 26 bytes, from 'a' at 0 to 'h' at 4999, so a lost or reordered
    // piece shows up in the comparison and not only in the size.
    for (int i = 0; i < 5000; ++i) body += char('a' + i % 26);
    server.body = body;
    const QString path = f.path("Temp/out.txt");
    // The file exists beforehand, so the exact comparison below also proves that the download
    // replaces old content and does not append to it.
    ASSERT_TRUE(test::writeFile(path, "old content that is longer than nothing"));
    EXPECT_EQ(DownloadToFile(server.url("/adr.txt?x=1"), path), DownloadOk);
    EXPECT_EQ(readFile(path), body);
    // The target is the second word of the request line; the query has to reach the server along
    // with the path.
    EXPECT_EQ(server.target(), "/adr.txt?x=1");
    EXPECT_TRUE(server.lastRequest.contains("User-Agent: Sugestii"));
    EXPECT_TRUE(server.lastRequest.toLower().contains("cache-control: no-cache"));

    // An empty body is still a success: the server announces length 0, and the 5000 bytes of the
    // first download must give way to an empty file.
    server.body.clear();
    EXPECT_EQ(DownloadToFile(server.url(), path), DownloadOk);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(DownloadToFile, Failures) {
    test::TestFolders f;
    struct Case {
        const char* what;
        int status;
        qint64 announce;
        QString url;  // empty: the server's
        QString path; // empty: Temp/out.txt
        bool httpsOnly;
        int expected;
    };
    test::HttpTestServer closed;
    // The address is taken while the server still listens, because a closed one no longer reports
    // its port.
    const QString closedUrl = closed.url();
    closed.close();
    // Each row spoils one thing in a download that would otherwise succeed. "cut short" announces
    // 4000 bytes but sends the 6 of the default body before the connection closes.
    const std::vector<Case> cases = {
        {"not found", 404, -1, "", "", false, DownloadNoConnection},
        {"server error", 500, -1, "", "", false, DownloadNoConnection},
        {"cut short", 200, 4000, "", "", false, DownloadNoConnection},
        {"nobody listens", 200, -1, closedUrl, "", false, DownloadNoConnection},
        {"not configured", 200, -1, " ", "", false, DownloadNoConnection},
        {"other scheme", 200, -1, "ftp://127.0.0.1/adr.txt", "", false, DownloadNoConnection},
        {"plain http refused", 200, -1, "", "", true, DownloadNoConnection},
        {"file cannot be made", 200, -1, "", f.path("Temp/none/none/out.txt"), false, DownloadCannotCreate},
    };
    for (const Case& c : cases) {
        // A new server for each row keeps one row's status and announced length out of the next.
        test::HttpTestServer server;
        server.status = c.status;
        server.announce = c.announce;
        const QString path = c.path.isEmpty() ? f.path("Temp/out.txt") : c.path;
        // With the path cleared first, a file found after the call can only be a partial one left
        // by this row's failed download.
        QFile::remove(path);
        DownloadOptions o;
        o.httpsOnly = c.httpsOnly;
        o.timeoutMs = 5000;
        EXPECT_EQ(DownloadToFile(c.url.isEmpty() ? server.url() : c.url, path, o), c.expected) << c.what;
        EXPECT_FALSE(QFile::exists(path)) << c.what;
    }
}

TEST(ServerAddress, FromSettings) {
    test::TestFolders f;
    Settings s(f.workplace());
    EXPECT_FALSE(FetchServerAddress(f.workplace(), s));  // nothing configured
    test::HttpTestServer server;
    server.body = "backup.example.ro\r\n";
    s.writeLocal(kAddressFileUrlKey, server.url("/adr.txt"));
    EXPECT_FALSE(FetchServerAddress(f.workplace(), s));  // the address file only over HTTPS
    // No request arrived, so the address was refused for its scheme before any contact, not for
    // what the body held.
    EXPECT_EQ(server.requests, 0);
    // The plain HTTP file address is still set here, yet the server setting alone is enough to
    // give host and port.
    s.writeLocal(kServerKey, "127.0.0.1:4443");
    const auto a = FetchServerAddress(f.workplace(), s);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->host, "127.0.0.1");
    EXPECT_EQ(a->port, 4443);
    s.writeLocal(kServerKey, "not a host");
    EXPECT_FALSE(FetchServerAddress(f.workplace(), s));
}

// What the window says when there is no address: not configured, a setting that is not
// HOST[:PORT], or no internet; a 40-character "ServerSalvari" is an address.
TEST(ServerAddress, ReasonsForNoAddress) {
    test::TestFolders f;
    Settings s(f.workplace());
    auto lookup = LookupServerAddress(f.workplace(), s);
    EXPECT_FALSE(lookup.address);
    EXPECT_EQ(lookup.error, "Serverul de salvari nu este configurat");

    const QString forty = "backup-judetean.primaria-municipiului.ro";
    ASSERT_EQ(forty.size(), 40);
    s.writeLocal(kServerKey, forty + ":1300");
    lookup = LookupServerAddress(f.workplace(), s);
    ASSERT_TRUE(lookup.address);
    EXPECT_EQ(lookup.address->host, forty);
    EXPECT_EQ(lookup.address->port, 1300);

    // The host part is well formed; the port that is not a number is enough to reject the whole
    // setting, with a different text from the unconfigured case.
    s.writeLocal(kServerKey, "backup.primaria.ro:abc");
    lookup = LookupServerAddress(f.workplace(), s);
    EXPECT_FALSE(lookup.address);
    EXPECT_EQ(lookup.error, "Adresa serverului nu este corecta");

    // An address file that cannot be fetched: no internet (the exchange's own text).
    s.writeLocal(kServerKey, "");
    // HTTPS gets past the scheme rule, so the failure comes from the connection itself; the empty
    // error is what tells this case from the two above.
    s.writeLocal(kAddressFileUrlKey, "https://127.0.0.1:1/adr.txt");
    DownloadOptions o;
    o.timeoutMs = 3000;
    lookup = LookupServerAddress(f.workplace(), s, o);
    EXPECT_FALSE(lookup.address);
    EXPECT_TRUE(lookup.error.isEmpty());
}

}  // namespace
