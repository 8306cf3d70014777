// Counters raised to the largest identifier of their table (start-up).
#include "storage/Counters.h"

#include "storage/sql/Database.h"

namespace focuvia {

qint64 ColumnMax(Database& db, const QString& tablePath, const QString& column) {
    const ResultSet r = db.query(QStringList{"SELECT MAX(" + column + ") AS CODEX_",
                                             "FROM " + Database::table(tablePath)});
    if (r.isEmpty()) return 0;
    bool ok = false;
    const qint64 v = r.text(0, QStringLiteral("CODEX_")).trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

void SeedCounters(Database& db, const Workplace& w) {
    const Settings settings(w);
    (void)db;
    // Read as every take reads them (a damaged table gives 0: it is reported elsewhere and
    // nothing is written to it); this also prepares what the takes of the session reuse.
    RaiseCounter(settings, "NRCRT", TableColumnMax(w.table("Cereri"), "NRCRT") + 1);
    RaiseCounter(settings, "NROM", TableColumnMax(w.table("Oameni"), "NROM") + 1);
    RaiseCounter(settings, "IDLOG", TableColumnMax(w.table("Log"), "IDLOG") + 1);
}

}  // namespace focuvia
