// focuvia-tool next-id DATAFOLDER KEY [COUNT]
// Takes the next identifier of a counter of the shared settings file and prints it;
// with COUNT, takes that many, one per line, each one a separate locked take.
#include "ToolCommand.h"

#include "storage/Counters.h"

namespace {

int runNextId(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 2 && args.size() != 3) {
        err << "Folosire: focuvia-tool next-id DATAFOLDER CHEIE [NUMAR]\n";
        return 2;
    }
    int count = 1;
    if (args.size() == 3) {
        bool ok = false;
        count = args[2].toInt(&ok);
        if (!ok || count < 1) {
            err << "Numar invalid: " << args[2] << "\n";
            return 2;
        }
    }
    const focuvia::Workplace w = focuvia::workplaceForDataFolder(args[0]);
    const focuvia::Settings settings(w);
    for (int i = 0; i < count; ++i) out << focuvia::NextId(settings, args[1]) << "\n";
    return 0;
}

focuvia::tool::ToolCommandRegistration reg{"next-id", "next-id DATAFOLDER CHEIE [NUMAR]", runNextId};

}  // namespace
