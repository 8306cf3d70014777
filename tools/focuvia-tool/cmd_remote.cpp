// focuvia-tool remote --server HOST:PORT [--ca FILE] --email E --password P
//     [--recovery-code-file FILE] upload DATAFOLDER [REMARK] | list | get ID FILE |
//     restore ID DATAFOLDER | delete ID
// The remote backup's exchanges without the window: each is one exchange with the
// server over TLS, its certificate checked against --ca or the system's trust store.
#include "ToolCommand.h"

#include "core/ConsoleOperator.h"
#include "core/Helpers.h"
#include "safety/backup/Backup.h"
#include "safety/envelope/Envelope.h"
#include "safety/remote/CommandFile.h"
#include "safety/remote/RemoteExchange.h"
#include "safety/remote/RemoteSession.h"
#include "storage/sql/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace focuvia;
using namespace focuvia::remote;

int usage(QTextStream& err) {
    err << "Folosire: focuvia-tool remote --server HOST:PORT [--ca FISIER] --email E --password P\n"
           "          [--recovery-code-file FISIER] upload DATAFOLDER [OBSERVATII] | list | get ID FISIER |\n"
           "          restore ID DATAFOLDER | delete ID\n";
    return 2;
}

// What each action hands to exchange(). The tempFolder of w must point to the scratch folder
// before the call, because the reply's files are unpacked there and the actions look for them
// there.
struct Call {
    ServerAddress address;
    QString ca, email, password, codeFile;
    Workplace w;
};

// One exchange and its reply read into the scratch folder; the server's texts go to err.
std::optional<Reply> exchange(const Call& c, const QStringList& commands, const QStringList& attachments,
                              const QStringList& expected, QTextStream& err) {
    // Returns a reply only when the exchange ran, the reply could be read and the server accepted
    // the request. Otherwise the result is empty, so the callers need only test it. The address is
    // captured by value, so the function stored in the options does not depend on c.
    ExchangeOptions o;
    o.address = [a = c.address]() { return std::optional<ServerAddress>(a); };
    o.caFile = c.ca;
    RemoteExchange ex(c.w, o);
    QString replyPath, error;
    if (!ex.run(RemoteUserName(c.email), RemoteRoom(c.password, QString(), QString()), commands, attachments, &replyPath,
                &error)) {
        err << error << "\n";
        return std::nullopt;
    }
    // The expected names are the files the caller wants out of the reply. A good reply does not
    // prove that they came, which is why list, get and restore test for the file afterwards.
    auto reply = ReadReplyFile(replyPath, c.w.tempFolder, expected, [&](const QString& m) { err << m << "\n"; }, &error);
    // Removed before the result is looked at, so the raw reply does not remain when reading it
    // failed.
    QFile::remove(replyPath);
    if (!reply) {
        err << error << "\n";
        return std::nullopt;
    }
    if (reply->passwordWrong) {
        err << "Parola este incorecta!\n";
        return std::nullopt;
    }
    // The field may be absent from a reply; absent counts as not required.
    if (reply->codeRequired.value_or(false)) {
        err << "Contul nu este verificat: introduceti codul primit pe e-mail.\n";
        return std::nullopt;
    }
    // No message of its own: what the server said was already passed to err by the callback while
    // the reply was read.
    if (reply->failed) return std::nullopt;
    return reply;
}

// Order matters: options first, then the action word, then its own arguments. The loop stops at
// the first word without "--", so an option written after the action is taken as one of the
// action's arguments.
int runRemote(const QStringList& argsIn, QTextStream& out, QTextStream& err) {
    QStringList args = argsIn;
    Call c;
    QString server;
    while (!args.isEmpty() && args.first().startsWith("--")) {
        const QString opt = args.takeFirst();
        // Each option here takes a value, so one that ends the list is a usage error.
        if (args.isEmpty()) return usage(err);
        const QString v = args.takeFirst();
        if (opt == "--server") server = v;
        else if (opt == "--ca") c.ca = v;
        else if (opt == "--email") c.email = CleanFieldText(CleanText(v));
        else if (opt == "--password") c.password = CleanFieldText(CleanText(v));
        else if (opt == "--recovery-code-file") c.codeFile = v;
        else return usage(err);
    }
    if (server.isEmpty() || c.email.isEmpty() || c.password.isEmpty() || args.isEmpty()) return usage(err);
    const auto address = ParseServerSetting(server);
    if (!address) {
        err << "Adresa serverului nu este corecta: " << server << "\n";
        return 2;
    }
    c.address = *address;
    // Deletes itself with its contents when the function returns, on whichever path, so archives,
    // replies and opened copies do not outlive the run.
    QTemporaryDir scratch;
    if (!scratch.isValid()) return 1;
    const QString what = args.takeFirst();

    if (what == "upload") {
        if (args.isEmpty() || args.size() > 2) return usage(err);
        const Workplace data = workplaceForDataFolder(QFileInfo(args[0]).absoluteFilePath());
        // A copy that differs only in its temporary folder. The original data is kept unchanged
        // for reading the settings.
        c.w = data;
        c.w.tempFolder = scratch.path();
        QString remark = args.size() > 1 ? CleanFieldText(CleanText(args[1])).trimmed() : QString();
        // An empty remark is replaced by "***", and the text is then cut to 120 characters, before
        // it joins the command.
        if (remark.isEmpty()) remark = QStringLiteral("***");
        remark = remark.left(120);
        const QString srv = scratch.filePath("Srv");
        ConsoleOperator op;
        // The data folder's own setting decides whether the archive leaves sealed.
        const Settings settings(data);
        const bool seal = envelope::EncryptionOn(settings);
        // Encryption was asked for but cannot be used. The upload stops here, because going on
        // would send the archive unsealed against the setting.
        if (!seal && envelope::EncryptionRequested(settings)) {
            err << "Criptarea salvarilor la distanta este ceruta, dar cheia biroului lipseste, este deteriorata sau "
                   "codul ei de recuperare nu a fost confirmat.\nSalvarea nu s-a facut!\n";
            return 1;
        }
        // Either way the file sent is srv. With sealing, the archive is first written to Srv.vx3
        // and its sealed form to Srv; without it, the archive is written directly to Srv.
        const QString plain = seal ? scratch.filePath("Srv.vx3") : srv;
        if (!backup::SaveDataTo(c.w, op, plain)) {
            err << "Salvarea nu s-a facut!\n";
            return 1;
        }
        if (seal) {
            QString error;
            const auto key = envelope::LoadOfficeKey(settings);
            const bool sealed = key && envelope::Seal(plain, *key, srv, &error);
            // The unsealed archive is removed whether or not sealing succeeded, before anything is
            // sent.
            QFile::remove(plain);
            if (!sealed) {
                err << error << "\nSalvarea nu s-a facut!\n";
                return 1;
            }
        }
        if (!exchange(c, {"/PUT_FILE " + remark}, {srv}, {}, err)) {
            err << "Salvarea nu s-a facut!\n";
            return 1;
        }
        out << "Terminat.\n";
        return 0;
    }
    // The remaining actions send no archive, so the exchange gets a workplace inside the scratch
    // folder. Restore works out its real target separately and does not pass it to exchange().
    c.w = workplaceForDataFolder(scratch.filePath("Data"));
    c.w.tempFolder = scratch.path();
    if (what == "list") {
        if (!args.isEmpty()) return usage(err);
        if (!exchange(c, {"/GET_STOC"}, {}, {"Stoc.dbf"}, err)) return 1;
        const QString stoc = scratch.filePath("Stoc.dbf");
        if (!QFile::exists(stoc)) {
            err << "Raspuns incorect de la server.\n";
            return 1;
        }
        try {
            Database db;
            // The list arrives as a dBase table and is queried where it lies in the scratch
            // folder, in the order of the identifiers.
            const ResultSet rs = db.query("SELECT IDSTOC, DATAORA, OBS FROM " + Database::table(stoc) + " ORDER BY IDSTOC");
            for (int r = 0; r < rs.rowCount(); ++r) {
                // DATAORA holds date and time as one day count. It is split into two columns, so a
                // line reads identifier, date, time and remark, separated by tabs.
                const QDateTime when = DateTimeFromDayCount(rs.number(r, "DATAORA"));
                out << rs.integer(r, "IDSTOC") << "\t" << when.toString("dd.MM.yyyy") << "\t"
                    << when.toString("HH:mm:ss") << "\t" << CleanFieldText(rs.text(r, "OBS")) << "\n";
            }
        } catch (const std::exception& e) {
            err << e.what() << "\n";
            return 1;
        }
        return 0;
    }
    // Get, restore and delete all start with an identifier, so it is checked once here. A missing
    // argument leaves ok false; zero and negative numbers are refused as well.
    bool ok = false;
    const qint64 id = args.isEmpty() ? 0 : args[0].toLongLong(&ok);
    if (!ok || id <= 0) return usage(err);
    if (what == "get") {
        if (args.size() != 2) return usage(err);
        // Written back from the number and not taken from the argument: "007" becomes "7", and the
        // same text serves as the command's argument and as the file name expected in the reply.
        const QString name = QString::number(id);
        if (!exchange(c, {"/GET_FILE " + name}, {}, {name}, err)) return 1;
        const QString got = scratch.filePath(name);
        // The file is handed over as it was received: a sealed archive stays sealed, and only
        // restore opens one.
        if (!QFile::exists(got) || !MoveFileByCopy(got, QFileInfo(args[1]).absoluteFilePath())) {
            err << "Nu pot scrie " << args[1] << "\n";
            return 1;
        }
        out << QFileInfo(args[1]).absoluteFilePath() << "\n";
        return 0;
    }
    if (what == "restore") {
        if (args.size() != 2) return usage(err);
        // The folder to restore into, separate from c.w, which belongs to the exchange.
        const Workplace data = workplaceForDataFolder(QFileInfo(args[1]).absoluteFilePath());
        const QString name = QString::number(id);
        if (!exchange(c, {"/GET_FILE " + name}, {}, {name}, err)) return 1;
        QString got = scratch.filePath(name);
        if (!QFile::exists(got)) {
            err << "Raspuns incorect de la server.\n";
            return 1;
        }
        // Decided by the received file itself and not by a setting, so sealed and plain archives
        // can both be restored. Once opened, got is pointed at the plain copy and the steps below
        // are the same for both.
        if (envelope::IsEnvelope(got)) {
            const QString plain = scratch.filePath(name + ".vx3");
            const bool opened = tool::openSealedBackup(got, data, c.codeFile, plain, err);
            QFile::remove(got);
            if (!opened) return 1;
            got = plain;
        }
        ConsoleOperator op;
        // The target folder is created first if it is missing; if that fails, the restore is not
        // attempted.
        const bool restored = QDir().mkpath(data.dataFolder) &&
                              backup::RestoreFromArchive(data, op, got,
                                                         QStringLiteral("%1 de pe server %2").arg(name, server));
        // Removed after success and failure alike, since by now it may be the opened copy of a
        // sealed archive.
        QFile::remove(got);
        if (!restored) {
            // The general message is printed only when the operator recorded no error, so a
            // failure that was already explained is not reported twice.
            if (op.errors.isEmpty()) err << "Restaurare esuata!\n";
            return 1;
        }
        out << "Restaurare incheiata: " << data.dataFolder << "\n";
        return 0;
    }
    if (what == "delete") {
        if (args.size() != 1) return usage(err);
        // Nothing is expected back but the reply itself, so an accepted reply is enough to report
        // the deletion.
        if (!exchange(c, {"/DEL " + QString::number(id)}, {}, {}, err)) return 1;
        out << "Salvarea " << id << " a fost stearsa.\n";
        return 0;
    }
    // Reached by an unknown action word that was followed by a valid identifier; without one, the
    // check on id has already returned.
    return usage(err);
}

focuvia::tool::ToolCommandRegistration reg{
    "remote",
    "remote --server HOST:PORT [--ca FILE] --email E --password P [--recovery-code-file FILE] upload DATAFOLDER "
    "[REMARK] | list | get ID FILE | restore ID DATAFOLDER | delete ID",
    runRemote};

}  // namespace
