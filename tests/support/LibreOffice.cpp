// LibreOffice conversions, one private profile a run.
#include "support/LibreOffice.h"

#ifndef _WIN32
#include <sys/types.h>
#include <unistd.h>
#endif

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>

namespace focuvia::test {

namespace {

// What LibreOffice prints when it could not come up (its profile, its services), as
// opposed to its verdict on the document.
const char* const kStartupErrors[] = {
    "WrappedTargetRuntimeException",
    "DeploymentException",
    "User installation could not be completed",
    "The application cannot be started",
    "Application Error",
    "Fatal exception",
    "terminate called",
};

// LibreOffice's exit codes that ask for a new start: after a crash (77), a normal
// restart (79), and the restart a first start on a new profile may need (81).
constexpr int kRestartCodes[] = {77, 79, 81};

using Snapshot = QHash<QString, QPair<qint64, qint64>>;  // name -> (mtime ms, size)

Snapshot snapshot(const QString& folder) {
    Snapshot s;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        s.insert(f.fileName(), {f.lastModified().toMSecsSinceEpoch(), f.size()});
    return s;
}

QStringList written(const Snapshot& before, const QString& folder) {
    QStringList out;
    const Snapshot after = snapshot(folder);
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) || before.value(it.key()) != it.value()) out << it.key();
    out.sort();
    return out;
}

bool convertedOne(const QString& input, const QStringList& names) {
    const QString base = QFileInfo(input).completeBaseName();
    for (const QString& n : names)
        if (n.startsWith(base + ".") || n.startsWith(base + "-")) return true;
    return false;
}

QString tail(const QByteArray& bytes) {
    const QString text = QString::fromLocal8Bit(bytes).trimmed();
    return text.size() > 2000 ? "..." + text.right(2000) : text;
}

struct Attempt {
    bool ended = false;      // ended by itself within the time limit
    bool signalled = false;  // died by a signal
    int code = -1;
    QString out, err;
};

// One run on a fresh profile. The program is started as the leader of a process group of
// its own, so a run past its limit is killed with the office process it spawned.
Attempt runOnce(const QString& program, const QStringList& inputs, const QString& format,
                const QString& outFolder, int timeoutMs) {
    Attempt a;
    QTemporaryDir profile(QDir::tempPath() + "/lo-XXXXXX");
    if (!profile.isValid()) {
        a.err = "cannot make a profile folder in " + QDir::tempPath();
        a.ended = true;
        return a;
    }
    QProcess p;
#ifndef _WIN32
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    // Dates and numbers come out the same whatever language this computer speaks.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LANG", "C.UTF-8");
    env.remove("LANGUAGE");
    p.setProcessEnvironment(env);
    const QStringList args =
        QStringList{"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(),
                    "--headless",
                    "--norestore",
                    "--nologo",
                    "--nolockcheck",
                    "--convert-to",
                    format,
                    "--outdir",
                    outFolder} +
        inputs;
    p.start(program, args);
    if (!p.waitForStarted(60000)) {
        a.ended = true;
        a.err = "cannot start " + program + ": " + p.errorString();
        return a;
    }
    const qint64 pid = p.processId();
    a.ended = p.waitForFinished(timeoutMs);
#ifdef _WIN32
    // The Windows build's tests do not run LibreOffice (see officeProgram); should one be
    // given, a run past its limit is ended without its group.
    if (!a.ended) {
        p.kill();
        p.waitForFinished(30000);
    }
#else
    if (!a.ended) {
        ::kill(-pid_t(pid), SIGKILL);
        p.waitForFinished(30000);
    } else {
        // Whatever the run left behind in its group goes with it.
        ::kill(-pid_t(pid), SIGKILL);
    }
#endif
    a.signalled = p.exitStatus() == QProcess::CrashExit || p.exitCode() > 128;
    a.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    a.out = tail(p.readAllStandardOutput());
    a.err = tail(p.readAllStandardError());
    if (!a.ended)
        a.err =
            QString("killed (process group %1) after %2 s without ending").arg(pid).arg(timeoutMs / 1000) +
            (a.err.isEmpty() ? QString() : "; it had written: " + a.err);
    return a;
}

bool startupError(const Attempt& a) {
    for (int code : kRestartCodes)
        if (a.code == code) return true;
    for (const char* text : kStartupErrors)
        if (a.err.contains(QLatin1String(text)) || a.out.contains(QLatin1String(text))) return true;
    return false;
}

QString describe(const Attempt& a) {
    QString d;
    if (!a.ended)
        d = a.err;
    else if (a.signalled)
        d = a.code > 128 ? QString("died by signal %1").arg(a.code - 128) : QString("died by a signal");
    else
        d = QString("exit code %1").arg(a.code);
    if (a.ended) {
        if (!a.err.isEmpty()) d += "; stderr: " + a.err;
        if (!a.out.isEmpty()) d += "; stdout: " + a.out;
    }
    return d;
}

}  // namespace

Conversion convertWithOffice(const QStringList& inputs, const QString& format, const QString& outFolder,
                             const ConversionOptions& options) {
    Conversion c;
    const QString program =
        options.program.isEmpty() ? QStandardPaths::findExecutable("soffice") : options.program;
    if (program.isEmpty()) {
        c.skipped = true;
        return c;
    }
    if (!QDir().mkpath(outFolder)) {
        c.error = "cannot make the output folder " + outFolder;
        return c;
    }
    QStringList causes;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        c.attempts = attempt;
        const Snapshot before = snapshot(outFolder);
        const Attempt a = runOnce(program, inputs, format, outFolder, options.timeoutMs);
        c.outputs = written(before, outFolder);
        QStringList missing;
        for (const QString& in : inputs)
            if (!convertedOne(in, c.outputs)) missing << QFileInfo(in).fileName();
        if (a.ended && !a.signalled && a.code == 0 && missing.isEmpty()) {
            c.ok = true;
            c.error.clear();
            return c;
        }
        QString cause = describe(a);
        if (!missing.isEmpty()) cause += "; not converted: " + missing.join(", ");
        causes << QString("attempt %1: %2").arg(attempt).arg(cause);
        // Only a run that could not come up is tried again; a verdict on the document, or a
        // run past its limit, is the answer.
        if (!a.ended || !(a.signalled || startupError(a))) break;
    }
    c.error = "LibreOffice (" + program + ") could not convert to " + format + ": " + causes.join(" | ");
    return c;
}

}  // namespace focuvia::test
