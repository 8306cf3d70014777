// focuvia-tool: scripted access to a data folder (queries, checks, settings, reports)
// without the program's windows. "focuvia-tool help" lists the subcommands.
#include "ToolCommand.h"

#include "core/Platform.h"
#include "core/PrivateFiles.h"
#include "core/Workplace.h"
#include "safety/backup/Restore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

namespace focuvia::tool {
std::map<QString, ToolCommand>& commands() {
    static std::map<QString, ToolCommand> all;
    return all;
}
std::optional<QString>& stdinPassword() {
    static std::optional<QString> password;
    return password;
}
}  // namespace focuvia::tool

namespace {

// The data folder a command works on: its first word that is not an option (after the
// repeat count of sql and the kind of an import), when that is a folder. Archives and
// the target of unpack are not data folders.
QString dataFolderArgument(const QString& command, const QStringList& args) {
    if (command == "unpack" || command == "list") return {};
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--repeat") {
            ++i;
            continue;
        }
        if (a.startsWith("--")) continue;
        if (command == "import" && (a.compare("vmg", Qt::CaseInsensitive) == 0 || a.compare("asf", Qt::CaseInsensitive) == 0))
            continue;
        return QFileInfo(a).isDir() ? a : QString();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    focuvia::platform::binaryStandardStreams();  // the same bytes on every system
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    QStringList args = app.arguments().mid(1);
    auto& all = focuvia::tool::commands();
    if (args.isEmpty() || args.first() == "help" || args.first() == "--help") {
        out << "Folosire: focuvia-tool COMANDA ...\n";
        for (const auto& [name, cmd] : all) out << "  focuvia-tool " << cmd.usage << "\n";
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    // The Temp folder beside the data folder is claimed for the whole run, as the program
    // claims its own: a copy of the program starting meanwhile leaves this run's scratch
    // files alone (and this run works in "Temp-<process id>" while a copy holds "Temp").
    const QString folder = dataFolderArgument(name, args);
    struct ClaimHeld {
        ~ClaimHeld() { focuvia::holdTempClaim(nullptr); }
    } claimHeld;
    // init writes into the new data folder alone (no Temp, no lock file beside it).
    if (!folder.isEmpty() && name != QLatin1String("init")) {
        auto claim = std::make_shared<focuvia::TempClaim>();
        const QString programFolder = QFileInfo(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())).absolutePath();
        if (!claim->claim(programFolder).isEmpty()) focuvia::holdTempClaim(std::move(claim));
    }
    // The administrator password comes only through the standard input.
    if (args.removeAll("--password-stdin") > 0) {
        QTextStream in(stdin);
        in.setEncoding(QStringConverter::Utf8);
        QString line = in.readLine();
        if (line.endsWith('\r')) line.chop(1);
        focuvia::tool::stdinPassword() = line;
    }
    auto it = all.find(name);
    if (it == all.end()) {
        err << "Comanda necunoscuta: " << name << "\n";
        return 2;
    }
    int rc = 1;
    try {
        // A restore that a crash interrupted is completed (or cleared) before the folder is
        // used; one still running elsewhere is left to finish.
        if (!folder.isEmpty()) {
            const focuvia::backup::RecoveryResult r = focuvia::backup::recoverInterruptedRestore(folder);
            if (!r.text.isEmpty()) err << r.text << "\n";
            if (r.state == focuvia::backup::RecoveryResult::State::Failed) {
                err.flush();
                return 1;
            }
        }
        rc = it->second.run(args, out, err);
    } catch (const std::exception& e) {
        err << QString::fromUtf8(e.what()) << "\n";
        rc = 1;
    }
    out.flush();
    err.flush();
    return rc;
}
