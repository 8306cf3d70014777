// focuvia-tool settings DATAFOLDER get SECTION KEY | set SECTION KEY VALUE
// Reads or writes one value of the data folder's shared settings file (Focuvia.set).
#include "ToolCommand.h"

#include "core/Settings.h"

namespace {

int runSettings(const QStringList& args, QTextStream& out, QTextStream& err) {
    const bool get = args.size() == 4 && args[1] == "get";
    const bool set = args.size() == 5 && args[1] == "set";
    if (!get && !set) {
        err << "Folosire: focuvia-tool settings DATAFOLDER get SECTIUNE CHEIE | set SECTIUNE CHEIE VALOARE\n";
        return 2;
    }
    const focuvia::Workplace w = focuvia::workplaceForDataFolder(args[0]);
    const focuvia::Settings settings(w);
    if (get) {
        out << settings.read(args[2], args[3]) << "\n";
        return 0;
    }
    if (!settings.write(args[2], args[3], args[4])) {
        err << "Nu pot scrie in fisierul " << w.sharedSettingsPath() << "\n";
        return 1;
    }
    return 0;
}

focuvia::tool::ToolCommandRegistration reg{
    "settings", "settings DATAFOLDER get SECTIUNE CHEIE | set SECTIUNE CHEIE VALOARE", runSettings};

}  // namespace
