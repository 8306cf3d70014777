// focuvia-tool copy-month DATAFOLDER FROM_MONTH
// Copies the applications of FROM_MONTH ("10.2023", or "Import VMG" / "Import ASF" for
// the imported households) that were not stopped or rejected, with their members, into
// the working month of the data folder, as "Adau&ga cereri din alta luna" does. Prints
// the number of applications and members copied; exit code 1 when the copy was refused
// or failed (the message goes to standard error).
#include "ToolCommand.h"
#include "core/ConsoleOperator.h"
#include "core/Helpers.h"
#include "core/Settings.h"
#include "periods/copy/MonthCopy.h"
#include "periods/months/Months.h"
#include "storage/sql/Database.h"

#include <QFileInfo>

namespace {

int runCopyMonth(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 2) {
        err << "Folosire: focuvia-tool copy-month DOSARDATE LUNA\n";
        return 2;
    }
    if (!QFileInfo(args[0]).isDir()) {
        err << "Dosarul de date \"" << args[0] << "\" nu exista.\n";
        return 1;
    }
    const QString from = args[1].trimmed();
    int key = 0;
    if (from.compare("Import VMG", Qt::CaseInsensitive) == 0) key = focuvia::months::kImportVmgKey;
    else if (from.compare("Import ASF", Qt::CaseInsensitive) == 0) key = focuvia::months::kImportAsfKey;
    else key = focuvia::MonthKey(from);
    if (key <= 0) {
        err << "Luna \"" << from << "\" nu este scrisa corect (LL.AAAA).\n";
        return 2;
    }
    focuvia::Workplace w = focuvia::workplaceForDataFolder(QFileInfo(args[0]).absoluteFilePath());
    focuvia::Settings settings(w);
    focuvia::Database db;
    focuvia::ConsoleOperator op;
    op.passwordAnswer = focuvia::tool::stdinPassword();  // a sealed month asks for it
    const QString working = focuvia::months::workingMonth(settings);
    if (focuvia::MonthKey(working) == key) {
        err << "Luna aleasa este chiar luna in lucru.\n";
        return 1;
    }
    focuvia::reg::RegisterEnv env{db, w, settings, op, [&] { return working; }};
    const focuvia::copy::CopyOutcome r = focuvia::copy::copyFromMonth(env, key, from);
    if (!r.copied) return 1;
    out << "Cereri copiate: " << r.applications << "\nMembri copiati: " << r.members << "\n";
    return 0;
}

focuvia::tool::ToolCommandRegistration reg{"copy-month", "copy-month DATAFOLDER FROM_MONTH", runCopyMonth};

}  // namespace
