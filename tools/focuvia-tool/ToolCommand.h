// Subcommands of focuvia-tool. Each lives in one cmd_*.cpp of this folder and registers
// itself with a static ToolCommandRegistration:
//
//   static int runCheck(const QStringList& args, QTextStream& out, QTextStream& err);
//   static focuvia::tool::ToolCommandRegistration reg{"check", "check DATAFOLDER", runCheck};
//
// args holds the words after the subcommand's name. The result is the exit code.
#pragma once

#include <QStringList>
#include <QTextStream>
#include <functional>
#include <map>
#include <optional>

namespace focuvia {
struct Workplace;
}

namespace focuvia::tool {

using ToolRun = std::function<int(const QStringList& args, QTextStream& out, QTextStream& err)>;

struct ToolCommand {
    QString usage;  // one line for the help text
    ToolRun run;
};

std::map<QString, ToolCommand>& commands();

// The administrator password of a command run with --password-stdin: the first line of
// the standard input, read by main before the command runs (never from the arguments).
std::optional<QString>& stdinPassword();

// Opens the encrypted backup `sealed` into `plain` with the data folder's office key, or
// with the recovery code read from codeFile ("-": the standard input) when the backup was
// sealed with another key. On failure the reason is written to err and false returned.
bool openSealedBackup(const QString& sealed, const Workplace& w, const QString& codeFile, const QString& plain,
                      QTextStream& err);

struct ToolCommandRegistration {
    ToolCommandRegistration(const QString& name, const QString& usage, ToolRun run) {
        commands()[name] = ToolCommand{usage, std::move(run)};
    }
};

}  // namespace focuvia::tool
