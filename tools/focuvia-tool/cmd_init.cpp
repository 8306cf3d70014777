// focuvia-tool init DATAFOLDER
// The data steps of the start-up without a window: missing tables created, change log
// trimmed, older data upgraded, weekly packing, counters raised to the tables. A damaged
// core table is named on standard error, left untouched, and the exit code is then 1.
#include "ToolCommand.h"

#include "core/Embedded.h"
#include "storage/ChangeLog.h"
#include "storage/Tables.h"

#include <QFileInfo>

namespace {

int runInit(const QStringList& argsIn, QTextStream& out, QTextStream& err) {
    QStringList args = argsIn;
    const bool createMissing = args.removeAll("--create-missing") > 0;
    if (args.size() != 1) {
        err << "Folosire: focuvia-tool init [--create-missing] DATAFOLDER\n";
        return 2;
    }
    const focuvia::Workplace w = focuvia::workplaceForDataFolder(args[0]);
    // A table missing beside tables that hold rows is created only when asked for.
    const QStringList missing = focuvia::MissingTablesBesideData(w);
    for (const QString& m : missing) err << m << "\n";
    if (!missing.isEmpty() && !createMissing) {
        err << "Restaurati o salvare sau rulati din nou cu --create-missing pentru a crea tabela goala.\n";
        return 1;
    }
    focuvia::Database db;
    // The missing document models are written as the start-up writes them.
    QStringList models;
    focuvia::PrepareHooks hooks;
    hooks.extractMissingFiles = [&w, &models] { models << focuvia::extractModels(w); };
    const focuvia::PrepareReport r = focuvia::prepareDataFolder(w, db, hooks);
    for (const QString& f : models) out << "creat: " << QFileInfo(f).fileName() << "\n";
    for (const QString& f : r.created) out << "creat: " << QFileInfo(f).fileName() << "\n";
    if (r.logTrimmed) out << "jurnal: " << r.logTrimmed << " intrari sterse\n";
    if (r.upgrade.holdersAdded) out << "actualizat: coloanele titularilor in Cereri\n";
    if (r.upgrade.statutWidened) out << "actualizat: STATUT are 10 caractere\n";
    if (!r.upgrade.statutError.isEmpty()) out << "STATUT neactualizat: " << r.upgrade.statutError << "\n";
    for (const QString& f : r.pack.packed) out << "compactat: " << QFileInfo(f).fileName() << "\n";
    for (const QString& f : r.pack.skipped) {
        bool damaged = false;
        for (const QString& d : r.pack.damaged) damaged = damaged || d.contains(QFileInfo(f).fileName());
        if (!damaged) out << "necompactat (folosit): " << QFileInfo(f).fileName() << "\n";
    }
    for (const QString& m : missing) focuvia::AddLog(db, w, m + " Creata goala.");
    // A damaged table was left exactly as it is; the data steps went on with the others.
    for (const QString& d : r.damaged) err << d << " Tabela nu a fost compactata, actualizata sau modificata.\n";
    return r.damaged.isEmpty() ? 0 : 1;
}

focuvia::tool::ToolCommandRegistration reg{"init", "init DATAFOLDER", runInit};

}  // namespace
