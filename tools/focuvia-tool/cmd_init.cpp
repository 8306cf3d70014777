// focuvia-tool init DATAFOLDER
// The data steps of the start-up without a window: missing tables created, change log
// trimmed, older data upgraded, weekly packing, counters raised to the tables.
#include "ToolCommand.h"

#include "core/Embedded.h"
#include "storage/Tables.h"

#include <QFileInfo>

namespace {

int runInit(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1) {
        err << "Folosire: focuvia-tool init DATAFOLDER\n";
        return 2;
    }
    const focuvia::Workplace w = focuvia::workplaceForDataFolder(args[0]);
    focuvia::Database db;
    // The missing document models are written as the start-up writes them.
    QStringList models;
    focuvia::PrepareHooks hooks;
    hooks.extractMissingFiles = [&w, &models] { models << focuvia::extractModels(w, false); };
    const focuvia::PrepareReport r = focuvia::prepareDataFolder(w, db, hooks);
    for (const QString& f : models) out << "creat: " << QFileInfo(f).fileName() << "\n";
    for (const QString& f : r.created) out << "creat: " << QFileInfo(f).fileName() << "\n";
    if (r.logTrimmed) out << "jurnal: " << r.logTrimmed << " intrari sterse\n";
    if (r.upgrade.holdersAdded) out << "actualizat: coloanele titularilor in Cereri\n";
    if (r.upgrade.statutWidened) out << "actualizat: STATUT are 10 caractere\n";
    if (!r.upgrade.statutError.isEmpty()) out << "STATUT neactualizat: " << r.upgrade.statutError << "\n";
    for (const QString& f : r.pack.packed) out << "compactat: " << QFileInfo(f).fileName() << "\n";
    for (const QString& f : r.pack.skipped) out << "necompactat (folosit): " << QFileInfo(f).fileName() << "\n";
    return 0;
}

focuvia::tool::ToolCommandRegistration reg{"init", "init DATAFOLDER", runInit};

}  // namespace
