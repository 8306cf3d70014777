// The tests' LibreOffice helper (support/LibreOffice.h) against a stand-in program that
// behaves, run by run, as LibreOffice does when it works, dies by a signal, fails to come
// up, refuses the document or hangs: the retry, the private profiles, the causes reported
// and the kill of a run past its limit.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include "support/LibreOffice.h"
#include "support/TestFolders.h"
#include "support/Programs.h"

using focuvia::test::Conversion;
using focuvia::test::ConversionOptions;
using focuvia::test::convertWithOffice;
using focuvia::test::readFile;
using focuvia::test::writeFile;

namespace {

// Reads its behaviour for the n-th run from line n of $FAKE_STATE/script, notes its
// profile argument and whether that folder existed, and converts "x.in" into "x.txt".
const char* kFake = R"SH(#!/bin/sh
state="$FAKE_STATE"
n=$(cat "$state/runs" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$state/runs"
out=""; inputs=""
while [ $# -gt 0 ]; do
  case "$1" in
    -env:UserInstallation=*) p="${1#-env:UserInstallation=file://}"; echo "$p" >> "$state/profiles"
                             [ -d "$p" ] && echo yes >> "$state/existed"; shift;;
    --outdir) out="$2"; shift 2;;
    --convert-to) shift 2;;
    -*) shift;;
    *) inputs="$inputs $1"; shift;;
  esac
done
case "$(sed -n "${n}p" "$state/script")" in
  write) for i in $inputs; do b=$(basename "$i"); echo converted > "$out/${b%.*}.txt"; done;;
  signal) kill -SEGV $$;;
  startup) echo "terminate called after throwing an instance of 'com::sun::star::lang::WrappedTargetRuntimeException'" >&2; exit 1;;
  refused) echo "Error: source file could not be loaded" >&2;;
  restart) exit 81;;
  hang) sleep 300 & echo $! > "$state/child"; wait;;
esac
)SH";

bool processGone(qint64 pid) {
    for (int i = 0; i < 200; ++i) {
        const QByteArray status = readFile(QString("/proc/%1/status").arg(pid));
        if (status.isEmpty() || status.contains("State:\tZ")) return true;
        QThread::msleep(50);
    }
    return false;
}

struct Case {
    const char* what;
    QStringList runs;  // behaviour of each run
    bool ok;
    int attempts;
    QStringList errorHas;  // texts the reported cause holds
};

class OfficeHelper : public ::testing::TestWithParam<Case> {
protected:
    focuvia::test::TestFolders folders;
    QString state() const { return folders.path("state"); }
    QString fake() const { return folders.path("bin/soffice"); }
    void SetUp() override {
        ASSERT_TRUE(writeFile(fake(), kFake));
        QFile::setPermissions(fake(), QFile::permissions(fake()) | QFile::ExeOwner);
        ASSERT_TRUE(writeFile(state() + "/script", GetParam().runs.join('\n').toUtf8() + "\n"));
        ASSERT_TRUE(writeFile(folders.path("in/lista.in"), "x"));
        qputenv("FAKE_STATE", state().toUtf8());
    }
    void TearDown() override { qunsetenv("FAKE_STATE"); }
};

TEST_P(OfficeHelper, RetriesOnlyARunThatCouldNotComeUp) {
    FOCUVIA_LINUX_ONLY("the stand-in LibreOffice is a shell script");
    const Case& c = GetParam();
    ConversionOptions o;
    o.program = fake();
    // A run that should end gets all the time a loaded machine needs; only the hanging one
    // meets its limit.
    o.timeoutMs = c.runs.contains("hang") ? 2000 : 300000;
    const Conversion r = convertWithOffice({folders.path("in/lista.in")}, "txt:Text", folders.path("out"), o);
    EXPECT_FALSE(r.skipped);
    EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
    EXPECT_EQ(r.attempts, c.attempts);
    EXPECT_EQ(readFile(state() + "/runs").trimmed().toInt(), c.attempts);
    if (c.ok) {
        EXPECT_TRUE(r.error.isEmpty());
        EXPECT_EQ(r.outputs, QStringList{"lista.txt"});
    }
    for (const QString& t : c.errorHas) EXPECT_TRUE(r.error.contains(t)) << r.error.toStdString();

    // Each run had a profile folder of its own, made before it and gone after it.
    const QStringList profiles =
        QString::fromUtf8(readFile(state() + "/profiles")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(profiles.size(), c.attempts);
    EXPECT_EQ(QString::fromUtf8(readFile(state() + "/existed")).count("yes"), c.attempts);
    for (const QString& p : profiles) {
        EXPECT_TRUE(QFileInfo(p).fileName().startsWith("lo-")) << p.toStdString();
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    }
    if (profiles.size() == 2) EXPECT_NE(profiles[0], profiles[1]);

    // A run past its limit is killed with what it started.
    if (c.runs.contains("hang")) {
        const qint64 child = readFile(state() + "/child").trimmed().toLongLong();
        ASSERT_GT(child, 0);
        EXPECT_TRUE(processGone(child));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OfficeHelper,
    ::testing::Values(
        Case{"works", {"write"}, true, 1, {}}, Case{"signal then works", {"signal", "write"}, true, 2, {}},
        Case{"startup error then works", {"startup", "write"}, true, 2, {}},
        Case{"restart code then works", {"restart", "write"}, true, 2, {}},
        Case{"signal twice", {"signal", "signal"}, false, 2, {"attempt 1: died by", "attempt 2: died by"}},
        Case{"startup error twice",
             {"startup", "startup"},
             false,
             2,
             {"attempt 2: exit code 1", "WrappedTargetRuntimeException"}},
        Case{"document refused",
             {"refused", "write"},
             false,
             1,
             {"source file could not be loaded", "not converted: lista.in"}},
        Case{"hangs", {"hang", "write"}, false, 1, {"killed (process group", "after 2 s"}}),
    [](const ::testing::TestParamInfo<Case>& i) {
        QString n = QString::fromLatin1(i.param.what);
        n.replace(' ', '_');
        return n.toStdString();
    });

TEST(OfficeHelperMissing, NoProgramIsASkipNotAFailure) {
    ConversionOptions o;
    const QString path = qEnvironmentVariable("PATH");
    qputenv("PATH", "/nonexistent");
    const Conversion r = convertWithOffice({"/x.rtf"}, "pdf", QDir::tempPath(), o);
    qputenv("PATH", path.toUtf8());
    EXPECT_TRUE(r.skipped);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.attempts, 0);
}

}  // namespace
