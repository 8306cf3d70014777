// Golden files for document outputs: the produced bytes are compared with a file kept
// under tests/data, after today's date (written by documents that carry "today") is
// replaced by "<AZI>". FOCUVIA_REGENERATE_GOLDEN=1 rewrites the golden files instead;
// every regenerated file is reviewed before it is committed.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <gtest/gtest.h>

namespace focuvia::test {

inline QByteArray normaliseToday(QByteArray bytes) {
    bytes.replace(QDate::currentDate().toString("dd.MM.yyyy").toLatin1(), "<AZI>");
    return bytes;
}

// relative: path under tests/data ("rtf/golden/basic.rtf").
inline ::testing::AssertionResult matchesGolden(const QString& relative, const QByteArray& produced) {
    const QString path = QStringLiteral(FOCUVIA_TEST_DATA) + "/" + relative;
    const QByteArray actual = normaliseToday(produced);
    if (qEnvironmentVariableIntValue("FOCUVIA_REGENERATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(actual) != actual.size())
            return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
        return ::testing::AssertionSuccess();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "missing golden file " << path.toStdString()
                                             << " (run with FOCUVIA_REGENERATE_GOLDEN=1)";
    const QByteArray expected = f.readAll();
    if (expected == actual) return ::testing::AssertionSuccess();
    const QList<QByteArray> a = actual.split('\n'), e = expected.split('\n');
    qsizetype i = 0;
    while (i < a.size() && i < e.size() && a[i] == e[i]) ++i;
    return ::testing::AssertionFailure()
           << relative.toStdString() << " differs at line " << (i + 1) << ":\n  expected: "
           << (i < e.size() ? e[i].toStdString() : std::string("<end>")) << "\n  produced: "
           << (i < a.size() ? a[i].toStdString() : std::string("<end>"));
}

}  // namespace focuvia::test
