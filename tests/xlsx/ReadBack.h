// Reading a written workbook back with an independent reader (openpyxl, through
// /usr/bin/python3 and tests/xlsx/dump_xlsx.py), and converting it with LibreOffice.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "support/HostPath.h"
#include "support/LibreOffice.h"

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
    QTemporaryDir tmp;
    const Conversion c = convertWithOffice({path}, "ods", tmp.path());
    if (c.skipped) { why = "skip"; return true; }
    const QString out = tmp.path() + "/" + QFileInfo(path).completeBaseName() + ".ods";
    if (!c.ok) { why = c.error; return false; }
    if (QFileInfo(out).size() == 0) { why = "LibreOffice wrote an empty " + out; return false; }
    return true;
}

// The first sheet as LibreOffice computes it (formulas recalculated), as CSV lines split
// into cells; empty when soffice is missing (skipped set) or the conversion failed (the
// cause in why).
inline QList<QStringList> computeWithLibreOffice(const QString& path, bool* skipped = nullptr, QString* why = nullptr) {
    QList<QStringList> rows;
    QTemporaryDir tmp;
    const Conversion c = convertWithOffice({path}, "csv:Text - txt - csv (StarCalc):44,34,76", tmp.path());
    if (skipped) *skipped = c.skipped;
    if (why) *why = c.error;
    if (!c.ok) return rows;
    QFile f(tmp.path() + "/" + QFileInfo(path).completeBaseName() + ".csv");
    if (!f.open(QIODevice::ReadOnly)) {
        if (why) *why = "LibreOffice wrote no " + f.fileName();
        return rows;
    }
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) rows << line.trimmed().split(',');
    return rows;
}

}  // namespace focuvia::test
