// The server's accounts and stored backups: one SQLite database in the store folder,
// the archives beside it in "archives/<id>.vx3", mails in the outbox folder. The store
// is private to the server's user: the folder 0700, every file in it 0600.
//
// Beside the accounts the database keeps what must survive a restart: the failure counts
// of each (kind, account, client address) pair with their refusal windows, the addresses
// that once logged in to an account, and dated events (failures per account, codes and
// password mails per account, new accounts per address) counted over sliding periods.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
class QHostAddress;

namespace focuvia::server {

// Seconds since the epoch: the server's clock (the tests move it).
using Clock = std::function<qint64()>;
Clock SystemClock();

struct Account {
    QString email;
    QString hash;      // Argon2id string
    QDate created;
    bool verified = false;
    QString code;      // six digits while not verified
    int codeAttempts = 0;
    QString tempHash;  // the temporary password mailed on request (Argon2id), or empty
    qint64 tempUntil = 0;
};

struct StoredBackup {
    qint64 id = 0;
    QDateTime when;
    QString remark;
    qint64 size = 0;
    qint64 hiddenAt = 0;  // 0 while listed; when deleted, the time of the deletion
};

QString HashPassword(const QString& password);
bool VerifyPassword(const QString& password, const QString& hash);
// Six random digits.
QString NewCode();
// Ten random upper-case letters and digits.
QString NewPassword();

// An e-mail address an account may have: at most 254 characters, local@domain.tld with
// a local part of letters, digits and ".!#$%&'*+/=?^_`{|}~-" (no leading, trailing or
// double dot, at most 64) and a domain of letter-digit-hyphen labels with a letter TLD.
bool IsAccountEmail(const QString& email);

// The key a client address is counted under: an IPv4 address (also IPv4-mapped) as it
// is, an IPv6 address by its /64 network (privacy addresses change within it daily).
QString ClientKey(const QHostAddress& address);

// The kinds of guesses counted per (account, address) pair.
enum class Guess { Password, Code };

class AccountStore {
public:
    explicit AccountStore(QString folder, QString outbox = {}, Clock clock = {});
    ~AccountStore();
    // Creates or upgrades the store; empties its scratch folder; makes it private.
    bool open(QString* error);
    qint64 now() const { return clock_(); }

    std::optional<Account> account(const QString& email);
    bool createAccount(const QString& email, const QString& hash, bool verified, const QString& code);
    bool setVerified(const QString& email);
    bool setCode(const QString& email, const QString& code, int attempts);
    // A new password: the temporary one is given up with it.
    bool setHash(const QString& email, const QString& hash);
    bool setTemporary(const QString& email, const QString& hash, qint64 until);

    // The refusal window of a pair: seconds left, 0 when it may try.
    qint64 refusedFor(Guess kind, const QString& email, const QString& address);
    // One more failure of a pair (and one in the account's hourly count for passwords):
    // after five in a row the pair is refused for 1, 2, 4 … 60 minutes.
    void failure(Guess kind, const QString& email, const QString& address);
    // A success: the pair's count starts again; for passwords the address is remembered.
    void success(Guess kind, const QString& email, const QString& address);
    bool knownAddress(const QString& email, const QString& address);
    // Dated events counted over a period ("fail", "code", "mail" by account, "reg" by address).
    void addEvent(const QString& kind, const QString& key);
    int events(const QString& kind, const QString& key, qint64 periodSeconds);
    // Seconds until the count of events in the period falls below limit (0: already below).
    qint64 eventsWait(const QString& kind, const QString& key, qint64 periodSeconds, int limit);

    // Listed backups of an account, by id.
    std::vector<StoredBackup> backups(const QString& email);
    // Every backup of the account still on disk (listed and hidden), for the quota.
    qint64 usedBytes(const QString& email);
    // Moves the uploaded file into the archives; the new id, or 0 on failure.
    qint64 addBackup(const QString& email, const QString& uploadedFile, qint64 size, const QString& remark);
    // Hides a listed backup (purged later); false when it is not a listed backup of theirs.
    bool hideBackup(const QString& email, qint64 id);
    // Lists a hidden backup again; false when there is no such hidden backup.
    bool undelete(const QString& email, qint64 id);
    // Removes the backups hidden longer than keepSeconds; how many.
    int purgeHidden(qint64 keepSeconds);
    // The archive file of a listed backup of this account; empty when it is not theirs.
    QString archivePath(const QString& email, qint64 id);
    // Every archive file the database knows (listed or hidden), by id.
    QStringList archiveFiles();

    // Writes a mail into the outbox folder; its path, or empty. The recipient must be an
    // account address; subject and body are the server's own texts.
    QString mail(const QString& to, const QString& subject, const QString& body);
    QString outboxFolder() const { return outbox_; }
    void setMailFrom(const QString& from) { mailFrom_ = from; }
    QString tempFolder() const;
    QString folder() const { return folder_; }

private:
    bool exec(const char* sql, QString* error = nullptr);
    QString archiveFile(qint64 id) const;
    QString folder_, outbox_;
    QString mailFrom_ = QStringLiteral("focuvia-backup@localhost");
    Clock clock_;
    sqlite3* db_ = nullptr;
};

// Gives the store folder 0700 and every file and folder in it 0600 / 0700.
void MakePrivate(const QString& folder);

}  // namespace focuvia::server
