// focuvia-tool seal DATAFOLDER --month MM.yyyy --password-stdin
// Seals a month as "Inchide luna" does: the digest of its applications and members goes
// to the settings file and the change log. The administrator password is read from the
// first line of the standard input; prints the seal's first digits ("Sigiliu luna: ...").
#include "ToolCommand.h"

#include "applications/seal/Seal.h"
#include "core/Helpers.h"
#include "core/Settings.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"

#include <QFileInfo>

namespace {

const char* const kUsage = "seal DATAFOLDER --month LL.AAAA --password-stdin";

int runSeal(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString folder, month;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--month" && i + 1 < args.size()) month = args[++i];
        else if (args[i].startsWith("--") || !folder.isEmpty()) {
            err << "Folosire: focuvia-tool " << kUsage << "\n";
            return 2;
        } else folder = args[i];
    }
    if (folder.isEmpty() || month.isEmpty()) {
        err << "Folosire: focuvia-tool " << kUsage << "\n";
        return 2;
    }
    if (!QFileInfo(folder).isDir()) {
        err << "Nu gasesc folderul " << folder << "\n";
        return 1;
    }
    const int key = focuvia::MonthKey(month);
    if (key <= 2) {
        err << "Luna \"" << month << "\" nu este scrisa corect (LL.AAAA).\n";
        return 2;
    }
    focuvia::Workplace w = focuvia::workplaceForDataFolder(QFileInfo(folder).absoluteFilePath());
    w.operatorText = "focuvia-tool";
    const focuvia::Settings settings(w);
    if (settings.read("INIT", "WIN").trimmed().isEmpty()) {
        err << "Nu exista parola de administrator: stabiliti-o mai intai din Administrare.\n";
        return 1;
    }
    const auto& password = focuvia::tool::stdinPassword();
    if (!password || !focuvia::seal::adminPasswordMatches(settings, *password)) {
        err << "PAROLA INCORECTA ! (parola se da pe intrarea standard, cu --password-stdin)\n";
        return 1;
    }
    try {
        focuvia::Database db;
        const auto e = focuvia::seal::sealMonth(db, w, settings, key);
        if (!e) {
            err << "Nu pot scrie sigiliul in " << w.sharedSettingsPath() << "\n";
            return 1;
        }
        out << "Sigiliu luna: " << e->printed() << "\n";
        out << "Luna " << e->month << ": " << e->applications << " cereri, " << e->members << " membri, sigiliu "
            << e->digest << "\n";
        return 0;
    } catch (const focuvia::StorageError& ex) {
        err << ex.message() << "\n";
        return 1;
    }
}

focuvia::tool::ToolCommandRegistration reg{"seal", kUsage, runSeal};

}  // namespace
