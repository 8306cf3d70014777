#include "AccountStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <sodium.h>
#include <sqlite3.h>

namespace focuvia::server {

namespace {
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt& bind(int i, const QString& v) {
        const QByteArray b = v.toUtf8();
        sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, qint64 v) {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    Stmt& bind(int i, double v) {
        sqlite3_bind_double(s, i, v);
        return *this;
    }
    bool step() { return s && sqlite3_step(s) == SQLITE_ROW; }
    bool run() {
        if (!s) return false;
        const int rc = sqlite3_step(s);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    QString text(int c) const { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))); }
    qint64 integer(int c) const { return sqlite3_column_int64(s, c); }
    double real(int c) const { return sqlite3_column_double(s, c); }
};
}  // namespace

QString HashPassword(const QString& password) {
    const QByteArray p = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, p.constData(), p.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& password, const QString& hash) {
    if (!hash.startsWith(QLatin1String("$argon2id$"))) return false;
    const QByteArray p = password.toUtf8();
    const QByteArray h = hash.toLatin1();
    return crypto_pwhash_str_verify(h.constData(), p.constData(), p.size()) == 0;
}

QString NewCode() { return QString::number(randombytes_uniform(1000000)).rightJustified(6, '0'); }

QString NewPassword() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < 10; ++i) out += QChar(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return out;
}

AccountStore::AccountStore(QString folder, QString outbox)
    : folder_(std::move(folder)), outbox_(outbox.isEmpty() ? folder_ + "/outbox" : std::move(outbox)) {}

AccountStore::~AccountStore() {
    if (db_) sqlite3_close(db_);
}

QString AccountStore::tempFolder() const { return folder_ + "/tmp"; }

bool AccountStore::open(QString* error) {
    QDir d;
    if (!d.mkpath(folder_ + "/archives") || !d.mkpath(tempFolder()) || !d.mkpath(outbox_)) {
        if (error) *error = QStringLiteral("cannot create the store folders under ") + folder_;
        return false;
    }
    if (sqlite3_open((folder_ + "/accounts.db").toUtf8().constData(), &db_) != SQLITE_OK) {
        if (error) *error = QStringLiteral("cannot open ") + folder_ + "/accounts.db";
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS accounts(email TEXT PRIMARY KEY COLLATE NOCASE, hash TEXT NOT NULL,"
        " created TEXT NOT NULL, verified INTEGER NOT NULL, code TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,"
        " reset_at INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS backups(id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL COLLATE NOCASE,"
        " stamp TEXT NOT NULL, remark TEXT NOT NULL, size INTEGER NOT NULL);";
    char* msg = nullptr;
    if (sqlite3_exec(db_, schema, nullptr, nullptr, &msg) != SQLITE_OK) {
        if (error) *error = QString::fromUtf8(msg ? msg : "schema");
        sqlite3_free(msg);
        return false;
    }
    return true;
}

std::optional<Account> AccountStore::account(const QString& email) {
    Stmt q(db_, "SELECT email, hash, created, verified, code, attempts, reset_at FROM accounts WHERE email = ?");
    q.bind(1, email);
    if (!q.step()) return std::nullopt;
    Account a;
    a.email = q.text(0);
    a.hash = q.text(1);
    a.created = QDate::fromString(q.text(2), Qt::ISODate);
    a.verified = q.integer(3) != 0;
    a.code = q.text(4);
    a.codeAttempts = int(q.integer(5));
    a.resetAt = q.integer(6);
    return a;
}

bool AccountStore::createAccount(const QString& email, const QString& hash, bool verified, const QString& code) {
    Stmt q(db_, "INSERT INTO accounts(email, hash, created, verified, code) VALUES(?, ?, ?, ?, ?)");
    return q.bind(1, email).bind(2, hash).bind(3, QDate::currentDate().toString(Qt::ISODate)).bind(4, qint64(verified))
        .bind(5, code).run();
}

bool AccountStore::setVerified(const QString& email) {
    Stmt q(db_, "UPDATE accounts SET verified = 1, code = '', attempts = 0 WHERE email = ?");
    return q.bind(1, email).run();
}

bool AccountStore::setCode(const QString& email, const QString& code, int attempts) {
    Stmt q(db_, "UPDATE accounts SET code = ?, attempts = ? WHERE email = ?");
    return q.bind(1, code).bind(2, qint64(attempts)).bind(3, email).run();
}

bool AccountStore::setHash(const QString& email, const QString& hash) {
    Stmt q(db_, "UPDATE accounts SET hash = ? WHERE email = ?");
    return q.bind(1, hash).bind(2, email).run();
}

bool AccountStore::setResetAt(const QString& email, qint64 when) {
    Stmt q(db_, "UPDATE accounts SET reset_at = ? WHERE email = ?");
    return q.bind(1, when).bind(2, email).run();
}

std::vector<StoredBackup> AccountStore::backups(const QString& email) {
    std::vector<StoredBackup> out;
    Stmt q(db_, "SELECT id, stamp, remark, size FROM backups WHERE email = ? ORDER BY id");
    q.bind(1, email);
    while (q.step())
        out.push_back({q.integer(0), QDateTime::fromString(q.text(1), Qt::ISODate), q.text(2), q.integer(3)});
    return out;
}

qint64 AccountStore::usedBytes(const QString& email) {
    Stmt q(db_, "SELECT COALESCE(SUM(size), 0) FROM backups WHERE email = ?");
    q.bind(1, email);
    return q.step() ? q.integer(0) : 0;
}

qint64 AccountStore::addBackup(const QString& email, const QString& uploadedFile, qint64 size, const QString& remark) {
    Stmt q(db_, "INSERT INTO backups(email, stamp, remark, size) VALUES(?, ?, ?, ?)");
    const QDateTime now = QDateTime::currentDateTime();
    if (!q.bind(1, email).bind(2, now.toString(Qt::ISODate)).bind(3, remark).bind(4, size).run()) return 0;
    const qint64 id = sqlite3_last_insert_rowid(db_);
    const QString target = archivePath(email, id);
    QFile::remove(target);
    if (!QFile::rename(uploadedFile, target)) {
        Stmt d(db_, "DELETE FROM backups WHERE id = ?");
        d.bind(1, id).run();
        return 0;
    }
    return id;
}

bool AccountStore::deleteBackup(const QString& email, qint64 id) {
    const QString path = archivePath(email, id);
    if (path.isEmpty()) return false;
    Stmt q(db_, "DELETE FROM backups WHERE id = ? AND email = ?");
    if (!q.bind(1, id).bind(2, email).run()) return false;
    QFile::remove(path);
    return true;
}

QString AccountStore::archivePath(const QString& email, qint64 id) {
    Stmt q(db_, "SELECT id FROM backups WHERE id = ? AND email = ?");
    q.bind(1, id).bind(2, email);
    if (!q.step()) return {};
    return folder_ + "/archives/" + QString::number(id) + ".vx3";
}

bool AccountStore::mail(const QString& to, const QString& subject, const QString& body) {
    QString safe;
    for (const QChar c : to) safe += (c.isLetterOrNumber() || c == '.' || c == '-' || c == '_') ? c : QChar('_');
    const QString name = QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmsszzz") + "_" + safe + "_" +
                         QString::number(randombytes_uniform(1000000)) + ".txt";
    QSaveFile f(outbox_ + "/" + name);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(("To: " + to + "\r\nSubject: " + subject + "\r\n\r\n" + body + "\r\n").toUtf8());
    return f.commit();
}

}  // namespace focuvia::server
