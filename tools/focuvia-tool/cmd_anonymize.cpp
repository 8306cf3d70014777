// focuvia-tool anonymize DATAFOLDER OUT [--seed N] [--strong]
// Writes a pseudonymised copy of a data folder into OUT (new or empty): names, personal
// codes, addresses, client codes, reasons and the change log's texts replaced, amounts
// and counts kept. Without --seed the replacements are keyed by a random seed, so the
// copy cannot be matched against guessed codes; the same seed gives the same copy.
#include "ToolCommand.h"

#include "core/Embedded.h"
#include "safety/anonymize/Anonymize.h"
#include "storage/dbf/StorageError.h"

#include <QFile>
#include <sodium.h>

namespace {

int runAnonymize(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString usage = "Folosire: focuvia-tool anonymize DATAFOLDER DESTINATIE [--seed N] [--strong]\n";
    QStringList rest;
    focuvia::anonymize::Options options;
    bool seeded = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--strong") {
            options.strong = true;
        } else if (args[i] == "--seed") {
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                err << usage;
                return 2;
            }
            options.seed = args[++i].toUtf8();
            seeded = true;
        } else if (args[i].startsWith("--")) {
            err << "Optiune necunoscuta: " << args[i] << "\n" << usage;
            return 2;
        } else {
            rest << args[i];
        }
    }
    if (rest.size() != 2) {
        err << usage;
        return 2;
    }
    if (!seeded) {
        if (sodium_init() < 0) {
            err << "Biblioteca de criptare nu poate fi pornita.\n";
            return 1;
        }
        options.seed.resize(32);
        randombytes_buf(options.seed.data(), size_t(options.seed.size()));
    }
    try {
        const auto outcome = focuvia::anonymize::anonymizeFolder(rest[0], rest[1], options, [](const QString& folder) {
            for (const QString& model : focuvia::embeddedModels())
                focuvia::extractResource(focuvia::modelResource(model), folder + "/" + model);
        });
        out << "Copie pseudonimizata in " << rest[1] << ": " << outcome.applications << " cereri, " << outcome.members
            << " membri, " << outcome.logEntries << " intrari in jurnal, " << outcome.persons << " CNP-uri inlocuite\n";
        if (!outcome.leftOut.isEmpty()) out << "Nu au fost copiate: " << outcome.leftOut.join(", ") << "\n";
    } catch (const focuvia::StorageError& e) {
        err << e.message() << "\n";
        return 1;
    }
    return 0;
}

focuvia::tool::ToolCommandRegistration reg{"anonymize", "anonymize DATAFOLDER DESTINATIE [--seed N] [--strong]",
                                           runAnonymize};

}  // namespace
