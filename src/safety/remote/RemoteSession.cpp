/*
 * Turns the user's actions on remote backups into command exchanges with the server and keeps the
 * state the window shows. Each server operation follows one path: exchange() sends the commands
 * with the stored e-mail and password and yields a reply file, readReply() folds that file into
 * the flags and deletes it, and the operation then picks the next view. login() has to come first,
 * because it fills in the account that later exchanges speak for. Uploads, the list and restored
 * archives pass through fixed names in the Temp folder, which are cleared before use so that a
 * leftover is not taken for a fresh result.
 */
#include "safety/remote/RemoteSession.h"

#include "core/Helpers.h"
#include "core/PrivateFiles.h"
#include "safety/envelope/Envelope.h"
#include "safety/backup/Backup.h"
#include "safety/remote/CommandFile.h"
#include "storage/ChangeLog.h"
#include "storage/dbf/StorageError.h"

#include <QDir>
#include <QFile>
#include <cmath>

namespace focuvia::remote {

namespace {
const QDateTime kEpoch(QDate(1899, 12, 30), QTime(0, 0));
}

// Rounds to whole seconds before adding, because a day fraction held in a double is rarely exact:
// a third of a day may give 28799.9999 seconds and must still read 08:00:00. Example: 2.25 days is
// 194400 seconds, which is 1 January 1900, 06:00.
QDateTime DateTimeFromDayCount(double days) {
    return kEpoch.addMSecs(qint64(std::llround(days * 86400.0)) * 1000);
}

// The date and time are taken apart and joined again so that the value loses its own time zone and
// is measured on the same clock as kEpoch. Example: 1 January 1900, 06:00 gives 2.25.
double DayCountFromDateTime(const QDateTime& when) {
    const qint64 secs = kEpoch.secsTo(QDateTime(when.date(), when.time()));
    return double(secs) / 86400.0;
}

// Only the archive path is held by value; the other arguments are kept as references and must
// outlive the session. A non-empty archive changes the flow: login() uploads it at once, upload()
// sends it instead of making a new one, and success asks the window to close.
RemoteSession::RemoteSession(const Workplace& w, const Settings& settings, Operator& op, CredentialStore& store,
                             RemoteExchange& exchange, QString archive)
    : w_(w), settings_(settings), op_(op), store_(store), exchange_(exchange), archive_(std::move(archive)) {}

// The file name must stay the one loadList() expects in the reply, since the list is read back
// from this path.
QString RemoteSession::stockPath() const { return QDir(w_.tempFolder).filePath(QStringLiteral("Stoc.dbf")); }
QString RemoteSession::uploadPath() const { return QDir(w_.tempFolder).filePath(QStringLiteral("Srv")); }

// Without the remember mark the fields start blank, whatever the store returned.
RememberedAccount RemoteSession::initialFields() {
    view_ = RemoteView::Login;
    RememberedAccount a = LoadRememberedAccount(settings_, store_);
    if (!a.remember) {
        a.email.clear();
        a.password.clear();
    }
    return a;
}

// Needs email_ and password_ as login() left them; PRIMARIA and JUDET are read afresh for each
// exchange. A failure is reported here, so a caller can simply return false.
bool RemoteSession::exchange(const QStringList& commands, const QStringList& attachments, QString* replyPath) {
    QString error;
    const QString room = RemoteRoom(password_, settings_.read(QStringLiteral("SETARI"), QStringLiteral("PRIMARIA")),
                                    settings_.read(QStringLiteral("SETARI"), QStringLiteral("JUDET")));
    if (exchange_.run(RemoteUserName(email_), room, commands, attachments, replyPath, &error)) return true;
    op_.message(QStringLiteral("Transmitere date"), "\r" + error, BtnOK, KindError);
    return false;
}

// True means the reply could be read, not that the server agreed: callers that depend on consent
// must also test *passwordWrong. The state is updated, not reset: createdOn_ and checkCodeVisible_
// keep their earlier values when the reply says nothing about them, and serverTakesEnvelopes_ is
// never switched back off.
bool RemoteSession::readReply(const QString& replyPath, const QStringList& expected, bool* passwordWrong,
                              std::optional<bool>* codeRequired) {
    QString error;
    const auto reply = ReadReplyFile(
        replyPath, w_.tempFolder, expected,
        [this](const QString& text) {
            op_.message(QStringLiteral("Mesaj de la Server"), "\r" + text, BtnOK, KindInfo);
        },
        &error);
    // Deleted before the result is tested, so the reply does not stay in Temp on either outcome.
    QFile::remove(replyPath);
    if (!reply) {
        op_.message(QStringLiteral("Transmitere date"), "\r" + error, BtnOK, KindError);
        return false;
    }
    // A refusal of the server ("/FAIL") reads like a wrong password to the callers: the
    // operation did not happen.
    if (passwordWrong) *passwordWrong = reply->passwordWrong || reply->failed;
    // Set for a wrong password only, not for "/FAIL", so login() can use this flag to tell the two
    // apart.
    if (reply->passwordWrong) emailPassVisible_ = true;
    if (!reply->createdOn.isEmpty()) createdOn_ = reply->createdOn;
    if (reply->codeRequired) checkCodeVisible_ = *reply->codeRequired;
    if (reply->takesEnvelopes) serverTakesEnvelopes_ = true;
    if (codeRequired) *codeRequired = reply->codeRequired;
    return true;
}

void RemoteSession::showAccount() { view_ = RemoteView::Account; }

bool RemoteSession::login(const QString& email, const QString& password, bool remember, QObject* emailField,
                          QObject* passField) {
    email_ = CleanFieldText(CleanText(email));
    if (!IsValidEmail(email_)) {
        op_.problemHint(QStringLiteral("Email incorect!!"), emailField);
        return false;
    }
    password_ = CleanFieldText(CleanText(password));
    if (password_.isEmpty()) {
        op_.problemHint(QStringLiteral("Lipseste parola!!"), passField);
        return false;
    }
    // Done before the exchange, so the user's choice is handed to the store even when the server
    // cannot be reached.
    StoreRememberedAccount(settings_, store_, remember, email_, password_);
    QString replyPath;
    if (!exchange({QStringLiteral("/INFO")}, {}, &replyPath)) return false;
    code_ = QStringLiteral("0");
    // Cleared before the reply is read; if it is set afterwards, this very reply reported a wrong
    // password.
    emailPassVisible_ = false;
    bool wrong = false;
    if (!readReply(replyPath, {}, &wrong)) return false;
    if (emailPassVisible_) {
        op_.message(QStringLiteral("Conectare la server"), QStringLiteral("\rParola este incorecta!"), BtnOK, KindError);
        return false;
    }
    // A needed code still counts as a successful login, but the session waits in the Code view and
    // no upload starts.
    if (checkCodeVisible_) {
        view_ = RemoteView::Code;
        return true;
    }
    showAccount();
    // The result is not passed on: the login itself stands, upload() reports its own failure, and
    // the caller learns of success through closeRequested().
    if (!archive_.isEmpty()) upload();
    return true;
}

bool RemoteSession::checkCode(const QString& codeText, QObject* field) {
    const QString t = codeText.trimmed();
    bool ok = false;
    const qint64 code = t.toLongLong(&ok);
    // Accepts at most six characters that form a non-negative number; empty text fails the
    // conversion and is refused too.
    if (t.size() >= 7 || !ok || code < 0) {
        op_.problemHint(QStringLiteral("Cod incorect!"), field);
        return false;
    }
    code_ = t;
    QString replyPath;
    // The code is padded to six digits, so "42" goes out as 000042. "/INFO" travels in the same
    // exchange so that the reply can tell whether a code is still required.
    if (!exchange({QStringLiteral("/CHECKCOD ") + QString::number(code).rightJustified(6, '0'), QStringLiteral("/INFO")},
                  {}, &replyPath))
        return false;
    bool wrong = false;
    if (!readReply(replyPath, {}, &wrong)) return false;
    // After a login that asked for a code, checkCodeVisible_ is still true, so a reply that does
    // not withdraw the request counts as a wrong code.
    if (wrong || checkCodeVisible_) {
        op_.message(QStringLiteral("Verificare Cod"), QStringLiteral("\rCodul introdus este incorect!"), BtnOK, KindError);
        return false;
    }
    showAccount();
    return true;
}

bool RemoteSession::emailPassword() {
    emailPassVisible_ = false;
    QString replyPath;
    if (!exchange({QStringLiteral("/EMAIL_PASS")}, {}, &replyPath)) return false;
    return readReply(replyPath, {});
}

// No value or a blank one ends quietly without contacting the server. The exchange itself still
// uses the old password; password_ changes only after the server has agreed.
bool RemoteSession::changePassword(const std::optional<QString>& newPassword) {
    if (!newPassword) return false;
    const QString fresh = CleanFieldText(*newPassword).trimmed();
    if (fresh.isEmpty()) return false;
    QString replyPath;
    if (!exchange({QStringLiteral("/SET_PASS ") + fresh}, {}, &replyPath)) return false;
    bool wrong = false;
    if (!readReply(replyPath, {}, &wrong) || wrong) return false;
    // The exchanges that follow speak with the new password; the remembered one stays.
    password_ = fresh;
    return true;
}

// Puts the file to send at uploadPath() in one of three ways: sealed from an archive, copied from
// the given archive, or saved there directly from the data folder. It then sends it, removes it
// and logs the export.
bool RemoteSession::upload() {
    const QString srv = uploadPath();
    auto failed = [this]() {
        op_.message(QStringLiteral("Salvare pe server"), QStringLiteral("\rSalvarea nu s-a facut!"), BtnOK, KindError);
        return false;
    };
    // QFile::copy does not overwrite, so a leftover from an earlier run would make the copy below
    // fail.
    if (QFile::exists(srv) && !QFile::remove(srv)) return failed();
    // The office decides: with encryption on, only the sealed archive leaves the computer.
    const bool seal = envelope::EncryptionOn(settings_);
    // Encryption that is requested but not usable stops the upload; falling back to a plain
    // archive would send readable data against the office's setting.
    if (!seal && envelope::EncryptionRequested(settings_)) {
        op_.message(QStringLiteral("Salvare pe server"),
                    QStringLiteral("\rCriptarea salvarilor la distanta este ceruta, dar cheia biroului lipseste, este "
                                   "deteriorata sau codul ei de recuperare nu a fost confirmat.\rSalvarea nu a fost "
                                   "trimisa."),
                    BtnOK, KindError);
        return false;
    }
    QString remark;
    if (!archive_.isEmpty()) {
        remark = QStringLiteral("Salvare la inchiderea programului.");
        // With sealing on nothing is copied here, because Seal() writes the upload file itself.
        if (!seal && !QFile::copy(archive_, srv)) return failed();
    } else {
        const auto typed = op_.askText(QStringLiteral("Transmitere salvare"), QStringLiteral("Observatii"), QString());
        // The remark shares a line with "/PUT_FILE", so it must be a single line. A blank or
        // missing answer is sent as "***", and longer text is cut to 120 characters.
        remark = typed ? CleanFieldText(CleanText(*typed)).trimmed() : QString();
        if (remark.isEmpty()) remark = QStringLiteral("***");
        remark = remark.left(120);
    }
    if (seal) {
        // The plain archive of the data folder lives only until it is sealed.
        QString plain = archive_;
        if (plain.isEmpty()) {
            plain = TempFileName(w_, QStringLiteral("SrvVx3"), QStringLiteral(".tmp"));
            if (plain.isEmpty() || !backup::SaveDataTo(w_, op_, plain)) {
                if (!plain.isEmpty()) QFile::remove(plain);
                return failed();
            }
        }
        const auto key = envelope::LoadOfficeKey(settings_);
        QString error;
        const bool sealed = key && envelope::Seal(plain, *key, srv, &error);
        // Only the archive made here is deleted; one given to the constructor belongs to the
        // caller.
        if (archive_.isEmpty()) QFile::remove(plain);
        if (!sealed) {
            op_.message(QStringLiteral("Salvare pe server"), "\r" + error, BtnOK, KindError);
            return failed();
        }
    } else if (archive_.isEmpty()) {
        if (!backup::SaveDataTo(w_, op_, srv)) {
            QFile::remove(srv);
            return failed();
        }
    }
    // The file holds the office's data, so access is narrowed before the exchange, during which it
    // stays in Temp.
    RestrictToOwner(srv);
    QString replyPath;
    const bool ok = exchange({QStringLiteral("/PUT_FILE ") + remark}, {srv}, &replyPath);
    if (!ok) {
        QFile::remove(srv);
        return failed();
    }
    bool wrong = false;
    const bool read = readReply(replyPath, {}, &wrong);
    // Removed before the outcome is judged, so a refusal by the server leaves no copy behind
    // either.
    QFile::remove(srv);
    if (!read || wrong) return failed();
    // The archive holds the whole register: the entry counts its applications. A change
    // log that cannot be written does not undo the stored copy.
    if (HasChangeLog(w_)) try {
        Database db;
        const qint64 n = db.scalar("SELECT COUNT(*) FROM " + Database::table(w_.table("Cereri"))).toLongLong();
        AddExportLog(db, w_, QStringLiteral("salvare la distanta"), {}, n, QStringLiteral("cereri"),
                     "server " + exchange_.server());
    } catch (const StorageError&) {
    }
    // Reached only once the server has accepted the file, so a failed upload does not ask the
    // window to close.
    if (!archive_.isEmpty()) closeRequested_ = true;
    return true;
}

// Rebuilds rows_ from the local list file without contacting the server; loadList() and
// deleteBackup() both end with it.
bool RemoteSession::reloadList() {
    rows_.clear();
    try {
        Database db;
        const ResultSet rs = db.query("SELECT IDSTOC, DATAORA, OBS FROM " + Database::table(stockPath()));
        for (int r = 0; r < rs.rowCount(); ++r)
            rows_.push_back({rs.integer(r, "IDSTOC"), DateTimeFromDayCount(rs.number(r, "DATAORA")), rs.text(r, "OBS")});
    } catch (const std::exception& e) {
        op_.message(QStringLiteral("Transmitere date"), "\r" + QString::fromUtf8(e.what()), BtnOK, KindError);
        return false;
    }
    return true;
}

bool RemoteSession::loadList() {
    // With the old list gone, the existence test below proves that this reply delivered a new one.
    // The view changes only after the list has also been read.
    QFile::remove(stockPath());
    QString replyPath;
    if (!exchange({QStringLiteral("/GET_STOC")}, {}, &replyPath)) return false;
    bool wrong = false;
    if (!readReply(replyPath, {QStringLiteral("Stoc.dbf")}, &wrong) || wrong) return false;
    if (!QFile::exists(stockPath())) {
        op_.message(QStringLiteral("Transmitere date"), QStringLiteral("\rRaspuns incorect de la server."), BtnOK, KindError);
        return false;
    }
    if (!reloadList()) return false;
    view_ = RemoteView::List;
    return true;
}

// Relies on the list file fetched by loadList(). Once the server has agreed, the row is deleted
// locally too, which spares a second "/GET_STOC". A false returned after that point concerns the
// local list only, as the server has already accepted the deletion.
bool RemoteSession::deleteBackup(qint64 id) {
    if (op_.message(QStringLiteral("Stergere Salvare"), QStringLiteral("\rDoriti sa stergeti salvarea selectata?"),
                    BtnDa | BtnNu, KindWarning) != ResultDa)
        return false;
    QString replyPath;
    if (!exchange({QStringLiteral("/DEL ") + QString::number(id)}, {}, &replyPath)) return false;
    bool wrong = false;
    if (!readReply(replyPath, {}, &wrong) || wrong) return false;
    try {
        Database db;
        db.exec("DELETE FROM " + Database::table(stockPath()) + " WHERE IDSTOC = ?", {id});
    } catch (const std::exception& e) {
        op_.message(QStringLiteral("Stergere Salvare"), "\r" + QString::fromUtf8(e.what()), BtnOK, KindError);
        return false;
    }
    return reloadList();
}

bool RemoteSession::restoreBackup(qint64 id) {
    if (!restoreAllowed()) {
        op_.message(QStringLiteral("Restaurare date"),
                    QStringLiteral("\rNu se poate restaura o salvare cat timp lucrati intr-o salvare!"), BtnOK, KindError);
        return false;
    }
    if (op_.message(QStringLiteral("Incarcare date"),
                    QStringLiteral("\rDoriti sa inlocuim datele cu cele din Salvarea selectata?"), BtnDa | BtnNu,
                    KindWarning) != ResultDa)
        return false;
    // The id doubles as the file name: for backup 17 the command is "/GET_FILE 17", and the reply
    // must bring a file named "17" into Temp.
    const QString name = QString::number(id);
    const QString archive = QDir(w_.tempFolder).filePath(name);
    QFile::remove(archive);
    QString replyPath;
    if (!exchange({QStringLiteral("/GET_FILE ") + name}, {}, &replyPath)) return false;
    bool wrong = false;
    if (!readReply(replyPath, {name}, &wrong) || wrong) return false;
    if (!QFile::exists(archive)) {
        op_.message(QStringLiteral("Transmitere date"), QStringLiteral("\rRaspuns incorect de la server."), BtnOK, KindError);
        return false;
    }
    // The archive has arrived, so the list is dropped and the Account view shown whether or not
    // the restore succeeds.
    rows_.clear();
    QFile::remove(stockPath());
    view_ = RemoteView::Account;
    RestrictToOwner(archive);
    // For an archive that is not an envelope both names mean the same file, and the second removal
    // at the end then finds nothing to delete.
    QString plain = archive;
    if (envelope::IsEnvelope(archive)) {
        // Opened in full into Temp before the restore begins: a wrong code or a damaged
        // file changes nothing.
        plain = TempFileName(w_, QStringLiteral("Restaurare"), QStringLiteral(".vx3"));
        QString error;
        // An empty temporary name is treated as a write failure, so the user gets the disk message
        // and the data folder stays untouched.
        const auto r = plain.isEmpty() ? envelope::UnsealResult::WriteFailed
                                       : envelope::OpenWithOfficeKey(
                                             archive, settings_,
                                             [this]() {
                                                 return op_.askText(QStringLiteral("Cod de recuperare"),
                                                                    QStringLiteral("Salvarea este criptata. Scrieti "
                                                                                   "codul de recuperare a salvarilor "
                                                                                   "(din dosarul primariei):"),
                                                                    QString());
                                             },
                                             plain, &error);
        QFile::remove(archive);
        if (r != envelope::UnsealResult::Opened) {
            if (!plain.isEmpty()) QFile::remove(plain);
            if (r == envelope::UnsealResult::Refused)
                op_.message(QStringLiteral("Restaurare date"), "\r" + envelope::DecryptFailureText(), BtnOK,
                            KindError);
            else if (r == envelope::UnsealResult::WriteFailed)
                op_.message(QStringLiteral("Restaurare date"), "\rNu pot scrie pe harddisk! " + error, BtnOK,
                            KindError);
            return false;
        }
    }
    // The label names the source, for example "17 de pe server host:1235". A true result is passed
    // up because the program must then end.
    const bool restored =
        backup::RestoreFromArchive(w_, op_, plain, QStringLiteral("%1 de pe server %2").arg(name, exchange_.server()));
    QFile::remove(archive);
    QFile::remove(plain);
    return restored;
}

// Drops the list together with its file, so returning to it requires a new loadList().
void RemoteSession::back() {
    rows_.clear();
    QFile::remove(stockPath());
    view_ = RemoteView::Account;
}

}  // namespace focuvia::remote
