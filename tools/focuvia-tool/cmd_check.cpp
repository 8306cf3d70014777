// focuvia-tool check DATAFOLDER
// Verifies every .dbf table of a data folder: header, record length, record count
// against the file size, a journal of an interrupted change, a missing memo file. Prints
// "OK <file> (<n> inregistrari, <d> sterse)" for a sound table and one line per problem; exits 1 when
// any problem was found.
#include <QDir>
#include <QFileInfo>

#include "ToolCommand.h"
#include "storage/dbf/DbfCheck.h"

namespace {

int runCheck(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1) {
        err << "Folosire: focuvia-tool check DOSARDATE\n";
        return 2;
    }
    const QDir dir(args[0]);
    if (!dir.exists()) {
        err << "Dosarul de date \"" << args[0] << "\" nu exista.\n";
        return 1;
    }
    bool bad = false;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files, QDir::Name)) {
        if (fi.suffix().compare("dbf", Qt::CaseInsensitive) != 0) continue;
        const focuvia::dbf::CheckResult r = focuvia::dbf::checkTable(fi.absoluteFilePath());
        if (r.problems.isEmpty()) {
            // Live rows and rows marked deleted, apart: "(20 inregistrari, 1 stearsa)".
            out << "OK " << fi.fileName() << " (" << (r.rows - r.deleted) << " inregistrari, " << r.deleted
                << (r.deleted == 1 ? " stearsa" : " sterse") << ")\n";
        } else {
            bad = true;
            for (const QString& p : r.problems) out << p << "\n";
        }
    }
    return bad ? 1 : 0;
}

focuvia::tool::ToolCommandRegistration reg{"check", "check DOSARDATE", runCheck};

}  // namespace
