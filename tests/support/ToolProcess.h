// Runs focuvia-tool as its own process for the tests of its subcommands: the one of this
// build (support/Programs.h).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/Programs.h"

namespace focuvia::test {

struct ToolRun {
    int code = -1;  // the exit code; -1 when the tool did not start, crashed or timed out
    QString out, err;
    QStringList lines;  // the non-empty lines of out
};

inline ToolRun runTool(const QStringList& args, int timeoutMs = 120000) {
    ToolRun r;
    QProcess p;
    p.start(toolPath(), args);
    if (!p.waitForFinished(timeoutMs)) {
        r.err = p.errorString();
        return r;
    }
    if (p.exitStatus() == QProcess::NormalExit) r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.lines = r.out.split('\n', Qt::SkipEmptyParts);
    return r;
}

}  // namespace focuvia::test
