// The server's accounts and stored backups: one SQLite database in the store folder,
// the archives beside it in "archives/<id>.vx3", mails in the outbox folder.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

struct sqlite3;

namespace focuvia::server {

struct Account {
    QString email;
    QString hash;      // Argon2id string
    QDate created;
    bool verified = false;
    QString code;      // six digits while not verified
    int codeAttempts = 0;
    qint64 resetAt = 0;  // seconds since epoch of the last password mail
};

struct StoredBackup {
    qint64 id = 0;
    QDateTime when;
    QString remark;
    qint64 size = 0;
};

QString HashPassword(const QString& password);
bool VerifyPassword(const QString& password, const QString& hash);
// Six random digits.
QString NewCode();
// Ten random upper-case letters and digits.
QString NewPassword();

class AccountStore {
public:
    explicit AccountStore(QString folder, QString outbox = {});
    ~AccountStore();
    bool open(QString* error);

    std::optional<Account> account(const QString& email);
    bool createAccount(const QString& email, const QString& hash, bool verified, const QString& code);
    bool setVerified(const QString& email);
    bool setCode(const QString& email, const QString& code, int attempts);
    bool setHash(const QString& email, const QString& hash);
    bool setResetAt(const QString& email, qint64 when);

    std::vector<StoredBackup> backups(const QString& email);
    qint64 usedBytes(const QString& email);
    // Moves the uploaded file into the archives; the new id, or 0 on failure.
    qint64 addBackup(const QString& email, const QString& uploadedFile, qint64 size, const QString& remark);
    bool deleteBackup(const QString& email, qint64 id);
    // The archive file of a backup of this account; empty when it is not theirs.
    QString archivePath(const QString& email, qint64 id);

    // Writes a mail into the outbox folder.
    bool mail(const QString& to, const QString& subject, const QString& body);
    QString tempFolder() const;

private:
    QString folder_, outbox_;
    sqlite3* db_ = nullptr;
};

}  // namespace focuvia::server
