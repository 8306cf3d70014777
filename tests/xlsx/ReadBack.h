// Reading a written workbook back with an independent reader (openpyxl, through
// /usr/bin/python3 and tests/xlsx/dump_xlsx.py), and converting it with LibreOffice.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "support/HostPath.h"
#include <QStandardPaths>
#include <QTemporaryDir>

namespace focuvia::test {

struct ReadBack {
    QJsonObject all;
    QString error;

    QJsonObject sheet(const QString& name) const {
        for (const auto& s : all["sheets"].toArray())
            if (s.toObject()["name"].toString() == name) return s.toObject();
        return {};
    }
    // A cell's value as openpyxl reads it: text, number, "=formula", "date:YYYY-MM-DD";
    // an empty cell is null.
    QJsonValue cell(const QString& sheetName, const QString& ref) const {
        const QJsonObject cells = sheet(sheetName)["cells"].toObject();
        return cells.contains(ref) ? cells.value(ref) : QJsonValue(QJsonValue::Null);
    }
    QStringList list(const QString& sheetName, const QString& key) const {
        QStringList out;
        for (const auto& v : sheet(sheetName)[key].toArray()) out << v.toString();
        return out;
    }
    QStringList sheetNames() const {
        QStringList out;
        for (const auto& s : all["sheets"].toArray()) out << s.toObject()["name"].toString();
        return out;
    }
};

inline ReadBack readWithOpenpyxl(const QString& path) {
    ReadBack rb;
    QProcess p;
    p.start("/usr/bin/python3", {QString(FOCUVIA_SOURCE_DIR) + "/tests/xlsx/dump_xlsx.py", hostPath(path)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        rb.error = QString::fromUtf8(p.readAllStandardError());
        if (rb.error.isEmpty()) rb.error = "python3 did not finish";
        return rb;
    }
    rb.all = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    return rb;
}

// LibreOffice headless converts the workbook to .ods: true on success, with the reason
// in why otherwise; skipped (true, why = "skip") when soffice is not installed.
inline bool convertWithLibreOffice(const QString& path, QString& why) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) { why = "skip"; return true; }
    QTemporaryDir tmp;
    QProcess p;
    p.start(soffice, {"-env:UserInstallation=file://" + hostPath(tmp.path()) + "/profile", "--headless",
                      "--convert-to", "ods", "--outdir", hostPath(tmp.path()), hostPath(path)});
    if (!p.waitForFinished(120000)) { why = "soffice did not finish"; return false; }
    const QString out = tmp.path() + "/" + QFileInfo(path).completeBaseName() + ".ods";
    if (p.exitCode() != 0 || !QFileInfo(out).isFile() || QFileInfo(out).size() == 0) {
        why = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
        return false;
    }
    return true;
}

// The first sheet as LibreOffice computes it (formulas recalculated), as CSV lines split
// into cells; empty when soffice is missing (skipped set) or the conversion failed.
inline QList<QStringList> computeWithLibreOffice(const QString& path, bool* skipped = nullptr) {
    QList<QStringList> rows;
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (skipped) *skipped = soffice.isEmpty();
    if (soffice.isEmpty()) return rows;
    QTemporaryDir tmp;
    QProcess p;
    p.start(soffice, {"-env:UserInstallation=file://" + hostPath(tmp.path()) + "/profile", "--headless", "--convert-to",
                      "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", hostPath(tmp.path()), hostPath(path)});
    if (!p.waitForFinished(120000)) return rows;
    QFile f(tmp.path() + "/" + QFileInfo(path).completeBaseName() + ".csv");
    if (!f.open(QIODevice::ReadOnly)) return rows;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) rows << line.trimmed().split(',');
    return rows;
}

}  // namespace focuvia::test
