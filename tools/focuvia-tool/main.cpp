// focuvia-tool: scripted access to a data folder (queries, checks, settings, reports)
// without the program's windows. "focuvia-tool help" lists the subcommands.
#include "ToolCommand.h"

#include "core/Platform.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace focuvia::tool {
std::map<QString, ToolCommand>& commands() {
    static std::map<QString, ToolCommand> all;
    return all;
}
}  // namespace focuvia::tool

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
    auto it = all.find(name);
    if (it == all.end()) {
        err << "Comanda necunoscuta: " << name << "\n";
        return 2;
    }
    int rc = 1;
    try {
        rc = it->second.run(args, out, err);
    } catch (const std::exception& e) {
        err << QString::fromUtf8(e.what()) << "\n";
        rc = 1;
    }
    out.flush();
    err.flush();
    return rc;
}
