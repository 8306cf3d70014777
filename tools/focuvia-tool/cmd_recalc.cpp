// focuvia-tool recalc DATAFOLDER
// Recomputes the applications of the data folder's working month with the bracket table
// and supplement amounts stored in its settings, as "&Recalculeaza cererile" does, and
// answers no questions. Prints the number of applications recomputed.
#include "ToolCommand.h"

#include "applications/aid/Aid.h"
#include "core/ConsoleOperator.h"
#include "core/Settings.h"
#include "periods/months/Months.h"
#include "storage/sql/Database.h"

#include <QFileInfo>

namespace {

int runRecalc(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1) {
        err << "Folosire: focuvia-tool recalc DATAFOLDER\n";
        return 2;
    }
    if (!QFileInfo(args[0]).isDir()) {
        err << "Nu gasesc folderul " << args[0] << "\n";
        return 1;
    }
    const focuvia::Workplace w = focuvia::workplaceForDataFolder(args[0]);
    const focuvia::Settings settings(w);
    focuvia::aid::BracketTable table;  // the defaults, then what the settings hold
    focuvia::aid::loadBracketTable(settings, table);
    focuvia::Database db;
    focuvia::ConsoleOperator op(focuvia::ResultNu);
    op.passwordAnswer = focuvia::tool::stdinPassword();  // a sealed month asks for it
    const int rows = focuvia::aid::recalculateMonth(db, w, op, table, focuvia::months::workingMonth(settings));
    if (rows < 0) return 1;
    out << rows << "\n";
    return 0;
}

focuvia::tool::ToolCommandRegistration reg{"recalc", "recalc DATAFOLDER", runRecalc};

}  // namespace
