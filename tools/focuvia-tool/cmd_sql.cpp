// focuvia-tool sql [--repeat N] DATAFOLDER STATEMENT [VALUE...]
// Runs one SQL statement on the tables of a data folder. A table is named by its file
// name without extension, whatever its case (FROM Cereri, FROM log); a path between
// double quotes names a file elsewhere. VALUEs are bound, in order, to the "?" of the
// statement. A query prints CSV (UTF-8, header line, dates as YYYY-MM-DD, NULL as
// nothing); another statement prints the number of rows it changed. --repeat N runs it N
// times, "{i}" in a VALUE standing for the run's number (0..N-1).
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "ToolCommand.h"
#include "storage/sql/Database.h"

namespace {

QString csvField(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    QString t;
    if (v.typeId() == QMetaType::Double)
        t = QString::number(v.toDouble(), 'g', 15);
    else
        t = v.toString();
    if (t.contains(',') || t.contains('"') || t.contains('\n') || t.contains('\r')) {
        t.replace("\"", "\"\"");
        t = '"' + t + '"';
    }
    return t;
}

bool isQuery(const QString& sql) {
    static const QRegularExpression re(R"(^[\s(]*(SELECT|WITH|VALUES|PRAGMA)\b)",
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

int runSql(const QStringList& argsIn, QTextStream& out, QTextStream& err) {
    QStringList args = argsIn;
    int repeat = 1;
    if (args.size() >= 2 && args[0] == "--repeat") {
        bool ok = false;
        repeat = args[1].toInt(&ok);
        if (!ok || repeat < 1) {
            err << "Numar de repetari invalid: " << args[1] << "\n";
            return 2;
        }
        args = args.mid(2);
    }
    if (args.size() < 2) {
        err << "Folosire: focuvia-tool sql [--repeat N] DOSARDATE COMANDA [VALOARE...]\n";
        return 2;
    }
    const QString folder = args[0];
    if (!QFileInfo(folder).isDir()) {
        err << "Dosarul de date \"" << folder << "\" nu exista.\n";
        return 1;
    }
    const QString sql = args[1];
    const QStringList values = args.mid(2);
    focuvia::Database db;
    db.nameTablesIn(folder);
    auto paramsOf = [&](int run) {
        QVariantList params;
        for (QString v : values) params << v.replace("{i}", QString::number(run));
        return params;
    };
    if (isQuery(sql)) {
        for (int i = 0; i < repeat; ++i) {
            const QVariantList params = paramsOf(i);
            bool header = false;
            db.forEach(sql, params, [&](const QStringList& columns, const QVariantList& row) {
                if (!header) {
                    out << columns.join(",") << "\n";
                    header = true;
                }
                QStringList cells;
                for (const QVariant& v : row) cells << csvField(v);
                out << cells.join(",") << "\n";
                return true;
            });
            if (!header) {
                // no rows: still the header line
                const focuvia::ResultSet r = db.query(sql, params);
                out << r.columns().join(",") << "\n";
            }
        }
        return 0;
    }
    qint64 changed = 0;
    for (int i = 0; i < repeat; ++i) changed += db.exec(sql, paramsOf(i));
    out << changed << "\n";
    return 0;
}

focuvia::tool::ToolCommandRegistration reg{"sql", "sql [--repeat N] DOSARDATE COMANDA [VALOARE...]", runSql};

}  // namespace
