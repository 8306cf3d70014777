// focuvia-tool remote against the reference server: upload, list, get, delete, and the
// refusals (wrong password, untrusted server).
#include "remote_support.h"

#include "support/Programs.h"
#include "support/TestFolders.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Outcome of one run of the tool: the exit code tells success from refusal, while the two streams
// stay apart so that a listing in out can be split into lines and fields without messages from err
// mixed in.
struct ToolResult {
    int code = -1;
    QString out, err;
};

// Blocks for up to 60 seconds. The arguments go to the process as a list, with no shell between,
// so a tab or a line break inside one reaches the tool unchanged.
ToolResult tool(const QStringList& args) {
    QProcess p;
    p.start(focuvia::test::toolPath(), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(RemoteTool, UploadListGetDelete) {
    FOCUVIA_LINUX_ONLY("starts the backup server (built for POSIX only) or makes its certificates with openssl");
    ASSERT_TRUE(focuvia::test::isBuilt(focuvia::test::toolPath()));
    ASSERT_TRUE(focuvia::test::certificates().ok);
    focuvia::test::ServerProcess server;
    ASSERT_TRUE(server.addAccount("birou@primaria.ro", "PAROLA1"));
    ASSERT_TRUE(server.start());
    focuvia::test::TestFolders folders;
    ASSERT_TRUE(focuvia::test::writeFile(folders.path("Data/Luni.lst"), "11.2023\r\n"));
    // Ends at "--password" on purpose: each call appends the password first, then the command and
    // its arguments.
    const QStringList base = {"remote", "--server", QString("127.0.0.1:%1").arg(server.port()), "--ca",
                              focuvia::test::certificates().ca, "--email", "birou@primaria.ro", "--password"};

    const ToolResult wrong = tool(base + QStringList{"GRESIT", "list"});
    EXPECT_NE(wrong.code, 0);
    EXPECT_TRUE(wrong.err.contains("Parola este incorecta!")) << wrong.err.toStdString();

    // Spelled out because base already carries the right CA. The password is correct here, so only
    // the other CA can cause the refusal.
    const ToolResult untrusted = tool(QStringList{"remote", "--server", QString("127.0.0.1:%1").arg(server.port()),
                                                  "--ca", focuvia::test::certificates().otherCa, "--email",
                                                  "birou@primaria.ro", "--password", "PAROLA1", "list"});
    EXPECT_NE(untrusted.code, 0);
    EXPECT_TRUE(untrusted.err.contains("Certificatul serverului nu este valid")) << untrusted.err.toStdString();

    // A tab and line breaks in the remark neither split the command nor the listing.
    ASSERT_EQ(tool(base + QStringList{"PAROLA1", "upload", folders.path("Data"), "luna\tnoiembrie\n/DEL 1"}).code, 0);
    // With the upload above this makes four backups, one more than the three that must stay, so
    // exactly one delete can succeed.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(tool(base + QStringList{"PAROLA1", "upload", folders.path("Data")}).code, 0);
    const ToolResult list = tool(base + QStringList{"PAROLA1", "list"});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    // Trimming drops the final line break, which would otherwise add an empty fifth element.
    const QStringList lines = list.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << list.out.toStdString();
    const QStringList first = lines[0].split('\t');
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first[1], QDate::currentDate().toString("dd.MM.yyyy"));
    // The tab became a space and the line break vanished, so the remark still fills one field of
    // one line.
    EXPECT_EQ(first[3], "luna noiembrie/DEL 1");
    // An upload without a remark is listed as "***".
    EXPECT_EQ(lines[1].section('\t', 3), "***");

    const QString got = folders.path("got.VX3");
    ASSERT_EQ(tool(base + QStringList{"PAROLA1", "get", first[0], got}).code, 0);
    const ToolResult unpack = tool({"unpack", got, folders.path("out")});
    ASSERT_EQ(unpack.code, 0) << unpack.err.toStdString();
    EXPECT_EQ(focuvia::test::readFile(folders.path("out/Luni.lst")), "11.2023\r\n");

    ASSERT_EQ(tool(base + QStringList{"PAROLA1", "delete", first[0]}).code, 0);
    // The same id a second time must fail, and the count below stays at three.
    EXPECT_NE(tool(base + QStringList{"PAROLA1", "delete", first[0]}).code, 0);
    EXPECT_EQ(tool(base + QStringList{"PAROLA1", "list"}).out.trimmed().split('\n').size(), 3);
    // Three are left: they stay.
    const ToolResult kept = tool(base + QStringList{"PAROLA1", "delete", lines[1].section('\t', 0, 0)});
    // This id came from the earlier listing and still exists, so the refusal comes from the
    // minimum of three, not from an unknown id.
    EXPECT_NE(kept.code, 0);
    EXPECT_TRUE(kept.err.contains("Ultimele 3 salvari nu pot fi sterse.")) << kept.err.toStdString();
    EXPECT_EQ(tool(base + QStringList{"PAROLA1", "list"}).out.trimmed().split('\n').size(), 3);
}

}  // namespace
