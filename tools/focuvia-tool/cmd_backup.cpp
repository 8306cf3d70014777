// focuvia-tool backup DATAFOLDER ARCHIVE | restore [--recovery-code-file FILE] DATAFOLDER ARCHIVE |
// unpack ARCHIVE DIR |
// list ARCHIVE | import [vmg|asf] DATAFOLDER ARCHIVE
// Archives of a data folder and the imports from the VMG and ASF backups, without windows.
#include "ToolCommand.h"

#include "core/ConsoleOperator.h"
#include "core/Helpers.h"
#include "periods/import/Import.h"
#include "periods/import/Vx3Archive.h"
#include "safety/backup/Backup.h"
#include "safety/envelope/Envelope.h"
#include "storage/Tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace {

using namespace focuvia;

// Saves, restores, unpacks, lists and imports data folder archives from the command line. Each
// command checks its arguments first and returns 2 with a usage line when they do not fit, 1 on
// failure and 0 on success. Backup goes through a scratch file, restore first turns an encrypted
// archive into a plain one through openSealedBackup, and import settles the archive kind before it
// opens the data folder. Where an operator is passed down, failed prints its fallback text only if
// the operator holds no errors, so a specific reason is not followed by a vaguer one.
int failed(const ConsoleOperator& op, QTextStream& err, const QString& fallback) {
    if (op.errors.isEmpty()) err << fallback << "\n";
    return 1;
}

int runBackup(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 2) {
        err << "Folosire: focuvia-tool backup DATAFOLDER ARHIVA.VX3\n";
        return 2;
    }
    const Workplace w = workplaceForDataFolder(args[0]);
    ConsoleOperator op;
    const QString target = QFileInfo(args[1]).absoluteFilePath();
    // The archive is built under a scratch name and moved to the target afterwards, so a save that
    // fails has not touched an older archive of the target's name.
    const QString scratch = TempFileName(w, QStringLiteral("SaveTmp"), QStringLiteral(".tmp"));
    if (scratch.isEmpty() || !backup::SaveDataTo(w, op, scratch)) return failed(op, err, "Salvare esuata.");
    if (!MoveFileByCopy(scratch, target)) {
        // Without this, a target that cannot be written would leave the scratch file behind.
        QFile::remove(scratch);
        err << "Nu pot scrie " << target << "\n";
        return 1;
    }
    out << target << "\n";
    return 0;
}

int runRestore(const QStringList& argsIn, QTextStream& out, QTextStream& err) {
    QStringList args = argsIn;
    QString codeFile;
    // The option is recognised only as the first of exactly four words: "--recovery-code-file
    // code.txt DATA a.vx3" leaves "DATA a.vx3". In another position it stays in the list and the
    // count below ends in the usage text.
    if (args.size() == 4 && args[0] == "--recovery-code-file") {
        codeFile = args[1];
        args = args.mid(2);
    }
    if (args.size() != 2) {
        err << "Folosire: focuvia-tool restore [--recovery-code-file FISIER] DATAFOLDER ARHIVA.VX3\n";
        return 2;
    }
    const Workplace w = workplaceForDataFolder(args[0]);
    ConsoleOperator op;
    QString archive = QFileInfo(args[1]).absoluteFilePath();
    // An encrypted backup (downloaded with "remote get") is opened in full first.
    QTemporaryDir scratch;
    if (envelope::IsEnvelope(archive)) {
        if (!scratch.isValid()) return 1;
        // The plain copy lives in the temporary folder, which QTemporaryDir deletes when the
        // function returns. scratch is declared outside this block because archive points into it
        // until the restore is over.
        const QString plain = scratch.filePath("arhiva.vx3");
        if (!tool::openSealedBackup(archive, w, codeFile, plain, err)) return 1;
        archive = plain;
    }
    // The data folder is created first, and the restore is not tried if that fails. The last
    // argument keeps the name of the file given on the command line, which differs from archive
    // once a sealed backup has been opened.
    if (!QDir().mkpath(w.dataFolder) ||
        !backup::RestoreFromArchive(w, op, archive, QFileInfo(args[1]).fileName()))
        return failed(op, err, "Restaurare esuata!");
    out << "Restaurare incheiata: " << w.dataFolder << " (fisierele vechi in " << w.programFolder << "/DataBAK)\n";
    return 0;
}

int runUnpack(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 2) {
        err << "Folosire: focuvia-tool unpack ARHIVA FOLDER\n";
        return 2;
    }
    const vx3::ReadResult r = vx3::unpack(args[0], args[1]);
    // Entries are printed before the result is tested, so a damaged archive still shows those that
    // were returned, then exits with 1. A warning goes to err and leaves the exit code at 0.
    for (const vx3::EntryInfo& e : r.entries) out << e.fileName << "\t" << e.size << "\n";
    if (!r.ok) {
        err << "Arhiva este defecta: " << r.error << "\n";
        return 1;
    }
    if (!r.warning.isEmpty()) err << r.warning << "\n";
    return 0;
}

int runList(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.size() != 1) {
        err << "Folosire: focuvia-tool list ARHIVA\n";
        return 2;
    }
    // Unlike unpack, verify is given no destination folder; the listing comes from the entries it
    // returns.
    const vx3::ReadResult r = vx3::verify(args[0]);
    for (const vx3::EntryInfo& e : r.entries) out << e.name << "\t" << e.size << "\n";
    if (!r.ok) {
        err << "Arhiva este defecta: " << r.error << "\n";
        return 1;
    }
    if (!r.warning.isEmpty()) err << r.warning << "\n";
    return 0;
}

int runImport(const QStringList& argsIn, QTextStream& out, QTextStream& err) {
    QStringList args = argsIn;
    // Taken out wherever it stands, so the word count further down sees only the optional kind,
    // the folder and the archive.
    const bool dryRun = args.removeAll("--dry-run") > 0;
    std::optional<import::Kind> kind;
    if (!args.isEmpty() && args[0].compare("vmg", Qt::CaseInsensitive) == 0) kind = import::Kind::Vmg;
    if (!args.isEmpty() && args[0].compare("asf", Qt::CaseInsensitive) == 0) kind = import::Kind::Asf;
    if (kind) args.removeFirst();
    // The suffix decides only when no kind word was given, and in either case of letters: "DATA
    // x.kp4" becomes Vmg, while "DATA x.zip" leaves kind empty and ends in the usage text.
    if (args.size() == 2 && !kind) {
        const QString suffix = QFileInfo(args[1]).suffix().toUpper();
        if (suffix == "KP4") kind = import::Kind::Vmg;
        if (suffix == "ZR7") kind = import::Kind::Asf;
    }
    if (args.size() != 2 || !kind) {
        err << "Folosire: focuvia-tool import [vmg|asf] DATAFOLDER ARHIVA.KP4|ARHIVA.ZR7 [--dry-run]\n";
        return 2;
    }
    const Workplace w = workplaceForDataFolder(args[0]);
    ConsoleOperator op;
    Database db;
    // A dry run writes nothing, not even the tables a new data folder lacks.
    if (!dryRun) CreateMissingTables(db, w);
    import::ImportOptions options;
    options.dryRun = dryRun;
    const import::ImportResult r =
        import::importArchive(*kind, QFileInfo(args[1]).absoluteFilePath(), w, db, op, options);
    if (!r.ok) return failed(op, err, "Import esuat.");
    if (dryRun) {
        for (const QString& line : import::previewLines(r.preview)) out << line << "\n";
        out << "Proba: nu s-a scris nimic. Cereri de importat: " << r.applications << ", persoane: " << r.members
            << "\n";
        return 0;
    }
    out << "Cereri importate: " << r.applications << ", persoane: " << r.members << "\n";
    return 0;
}

// Each registration stores its function in the shared command map during static initialisation.
// The map is assigned by name, so a second command with the same name would replace the first.
tool::ToolCommandRegistration regBackup{"backup", "backup DATAFOLDER ARHIVA.VX3", runBackup};
tool::ToolCommandRegistration regRestore{"restore", "restore [--recovery-code-file FILE] DATAFOLDER ARHIVA.VX3",
                                         runRestore};
tool::ToolCommandRegistration regUnpack{"unpack", "unpack ARHIVA FOLDER", runUnpack};
tool::ToolCommandRegistration regList{"list", "list ARHIVA", runList};
tool::ToolCommandRegistration regImport{"import", "import [vmg|asf] DATAFOLDER ARHIVA.KP4|ARHIVA.ZR7 [--dry-run]",
                                         runImport};

}  // namespace

bool focuvia::tool::openSealedBackup(const QString& sealed, const Workplace& w, const QString& codeFile,
                                     const QString& plain, QTextStream& err) {
    QString error;
    // The callback returns nullopt both when no code file was named and when it cannot be opened.
    // This flag keeps the two apart for the message chosen under Cancelled.
    bool noCode = false;
    const auto r = envelope::OpenWithOfficeKey(
        sealed, Settings(w),
        [&]() -> std::optional<QString> {
            if (codeFile.isEmpty()) {
                noCode = true;
                return std::nullopt;
            }
            QFile f;
            // "-" reads the code from the process's standard input; otherwise the comma expression
            // sets the file name before opening it.
            const bool ok = codeFile == "-" ? f.open(stdin, QIODevice::ReadOnly)
                                            : (f.setFileName(codeFile), f.open(QIODevice::ReadOnly));
            if (!ok) return std::nullopt;
            // Only the first line counts, read up to 512 bytes, and trimming drops its line
            // ending. An empty file therefore yields an empty code, not nullopt.
            return QString::fromUtf8(f.readLine(512)).trimmed();
        },
        plain, &error);
    if (r == envelope::UnsealResult::Cancelled) {
        err << (noCode ? "Salvarea este criptata cu alta cheie decat cea a folderului de date: dati codul de "
                         "recuperare cu --recovery-code-file FISIER (- pentru intrarea standard).\n"
                       : "Nu pot citi codul de recuperare.\n");
        return false;
    }
    if (r != envelope::UnsealResult::Opened) {
        // Refused has its own fixed text; for the remaining failures the reason is what the call
        // left in error.
        err << (r == envelope::UnsealResult::Refused ? envelope::DecryptFailureText() : error) << "\n";
        return false;
    }
    return true;
}
