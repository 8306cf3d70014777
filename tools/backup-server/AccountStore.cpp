/*
 * Keeps the accounts, backups and sign-in limits of a backup server in one SQLite file, with the
 * archives and outgoing mails as files beside it. open() has to succeed before any method that
 * uses the database, since it creates the folders, tables and later columns. A backup is a row
 * plus a file named by its id; it can be hidden, brought back, and finally purged. Wrong guesses
 * lead to growing refusals through failure, refusedFor and success, while events serve limits over
 * a period. Time for stored data comes from the clock given to the constructor, so it can be
 * replaced.
 */
#include "AccountStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimeZone>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace focuvia::server {

namespace {
// One prepared statement, finalized when it goes out of scope. If preparing fails, s stays null,
// and step and run then return false. Parameters are numbered from 1, result columns from 0.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt& bind(int i, const QString& v) {
        const QByteArray b = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because b is gone
        // when bind returns.
        sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, qint64 v) {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    // False stands for both the end of the rows and an error.
    bool step() { return s && sqlite3_step(s) == SQLITE_ROW; }
    bool run() {
        if (!s) return false;
        const int rc = sqlite3_step(s);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    // SQLite's text pointer is valid only until the next step, so the text is copied into a
    // QString here. A NULL column gives an empty text.
    QString text(int c) const { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))); }
    qint64 integer(int c) const { return sqlite3_column_int64(s, c); }
};

constexpr int kGuessesInARow = 5;
constexpr qint64 kForgetLevelAfter = 24 * 3600;  // a day without refusal starts the doubling again

// These words are stored in the guesses table as part of its key; changing one would cut existing
// rows off from their counters.
QString kindName(Guess g) { return g == Guess::Password ? QStringLiteral("pass") : QStringLiteral("code"); }

QString mailHeader(const QString& name, const QString& value) {
    // Header values are the server's own texts or a checked account address: a line
    // break would start a header of someone else's choosing, so none is ever written.
    QString v = value;
    v.remove('\r');
    v.remove('\n');
    return name + ": " + v + "\r\n";
}
}  // namespace

Clock SystemClock() {
    return []() { return QDateTime::currentSecsSinceEpoch(); };
}

// The result holds the algorithm, its cost settings and a random salt along with the hash, so it
// is all VerifyPassword needs, and the same password gives a different text each time. Hashing can
// fail for lack of memory; the result is then empty and must not be stored.
QString HashPassword(const QString& password) {
    const QByteArray p = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, p.constData(), p.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString& password, const QString& hash) {
    // Anything that is not an argon2id string is turned down before libsodium is called.
    if (!hash.startsWith(QLatin1String("$argon2id$"))) return false;
    const QByteArray p = password.toUtf8();
    const QByteArray h = hash.toLatin1();
    return crypto_pwhash_str_verify(h.constData(), p.constData(), p.size()) == 0;
}

// Evenly spread over 0 to 999999 and padded to six digits: 42 becomes 000042. The code has to stay
// a text, or its leading zeros are lost.
QString NewCode() { return QString::number(randombytes_uniform(1000000)).rightJustified(6, '0'); }

QString NewPassword() {
    // I, O, 0 and 1 are left out because they are easily misread. The 32 characters left give
    // 32^10, or 2^50, possible passwords; sizeof counts the closing NUL, hence the - 1.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < 10; ++i) out += QChar(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return out;
}

// Allows at most 64 characters before the @, domain labels of up to 63, and a last label of
// letters only. At least one dot is required in the domain, so a bare host name is refused.
bool IsAccountEmail(const QString& email) {
    if (email.isEmpty() || email.size() > 254) return false;
    static const QRegularExpression form(QStringLiteral(
        "^(?=.{1,64}@)[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z]{2,63}$"));
    return form.match(email).hasMatch();
}

// Gives the key under which a client is counted. IPv4 addresses, also when they arrive mapped into
// IPv6, stand for themselves. Of an IPv6 address only the first 64 bits are kept, because a single
// client usually has a whole /64 and could otherwise take a new key with each address.
QString ClientKey(const QHostAddress& address) {
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4) return QHostAddress(ip4).toString();
    Q_IPV6ADDR ip6 = address.toIPv6Address();
    for (int i = 8; i < 16; ++i) ip6[i] = 0;
    return QHostAddress(ip6).toString() + "/64";
}

void MakePrivate(const QString& folder) {
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        // chmod follows links, so without this the rights of a file outside the folder could be
        // changed.
        if (fi.isSymLink()) continue;
        ::chmod(QFile::encodeName(fi.filePath()).constData(), fi.isDir() ? 0700 : 0600);
    }
}

// Only stores the settings; nothing on disk is touched until open. The default outbox is built
// from folder_, because the parameter folder has already been moved from.
AccountStore::AccountStore(QString folder, QString outbox, Clock clock)
    : folder_(std::move(folder)),
      outbox_(outbox.isEmpty() ? folder_ + "/outbox" : std::move(outbox)),
      clock_(clock ? std::move(clock) : SystemClock()) {}

AccountStore::~AccountStore() {
    // SQLite refuses to close while statements are still open. Each Stmt is local to a method, so
    // none is left by now.
    if (db_) sqlite3_close(db_);
}

QString AccountStore::tempFolder() const { return folder_ + "/tmp"; }
// The name comes from the numeric id alone, so no text sent by a client gets into the path.
QString AccountStore::archiveFile(qint64 id) const { return folder_ + "/archives/" + QString::number(id) + ".vx3"; }

// Runs one or more statements without parameters. SQLite allocates the message, so it has to be
// released with sqlite3_free, which also accepts null.
bool AccountStore::exec(const char* sql, QString* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    if (error) *error = QString::fromUtf8(msg ? msg : "sqlite");
    sqlite3_free(msg);
    return false;
}

// The steps build on each other: folders first, then the database in them, the tables, the added
// columns, and the access rights last. Each step can be repeated, so this runs unchanged on a new
// and on an existing store.
bool AccountStore::open(QString* error) {
    QDir d;
    if (!d.mkpath(folder_ + "/archives") || !d.mkpath(tempFolder()) || !d.mkpath(outbox_)) {
        if (error) *error = QStringLiteral("cannot create the store folders under ") + folder_;
        return false;
    }
    // Scratch files of uploads cut short (a killed server, a dropped peer) never become
    // anything: the folder starts empty.
    QDir tmp(tempFolder());
    for (const QFileInfo& fi : tmp.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // A link to a folder is removed as a link; following it would empty a folder somewhere
        // else.
        if (fi.isDir() && !fi.isSymLink())
            QDir(fi.filePath()).removeRecursively();
        else
            QFile::remove(fi.filePath());
    }
    // SQLite usually sets db_ even when opening fails, and the destructor then closes it.
    if (sqlite3_open((folder_ + "/accounts.db").toUtf8().constData(), &db_) != SQLITE_OK) {
        if (error) *error = QStringLiteral("cannot open ") + folder_ + "/accounts.db";
        return false;
    }
    // When another connection holds the lock, a statement waits up to five seconds before it
    // fails.
    sqlite3_busy_timeout(db_, 5000);
    // COLLATE NOCASE makes addresses that differ only in the case of ASCII letters the same
    // account. AUTOINCREMENT never gives out an id twice, even after its row is deleted, so an
    // archive name cannot come to mean another backup.
    const char* schema =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS accounts(email TEXT PRIMARY KEY COLLATE NOCASE, hash TEXT NOT NULL,"
        " created TEXT NOT NULL, verified INTEGER NOT NULL, code TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,"
        " reset_at INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS backups(id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL COLLATE NOCASE,"
        " stamp TEXT NOT NULL, remark TEXT NOT NULL, size INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS guesses(kind TEXT NOT NULL, email TEXT NOT NULL COLLATE NOCASE, addr TEXT NOT NULL,"
        " fails INTEGER NOT NULL DEFAULT 0, level INTEGER NOT NULL DEFAULT 0, until INTEGER NOT NULL DEFAULT 0,"
        " PRIMARY KEY(kind, email, addr));"
        "CREATE TABLE IF NOT EXISTS known_addresses(email TEXT NOT NULL COLLATE NOCASE, addr TEXT NOT NULL,"
        " PRIMARY KEY(email, addr));"
        "CREATE TABLE IF NOT EXISTS events(kind TEXT NOT NULL, key TEXT NOT NULL COLLATE NOCASE, at INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS events_by_key ON events(kind, key, at);"
        "CREATE INDEX IF NOT EXISTS events_by_time ON events(at);";
    if (!exec(schema, error)) return false;
    // Stores of the first layout: the columns added since, in place.
    auto hasColumn = [this](const char* table, const char* column) {
        Stmt q(db_, (QByteArray("PRAGMA table_info(") + table + ")").constData());
        while (q.step())
            if (q.text(1) == QLatin1String(column)) return true;
        return false;
    };
    struct Added {
        const char *table, *column, *sql;
    };
    // The CREATE statements above lack these columns, so a new store gets them here too. SQLite
    // needs a default to add a NOT NULL column to a table that has rows.
    const Added added[] = {
        {"accounts", "temp_hash", "ALTER TABLE accounts ADD COLUMN temp_hash TEXT NOT NULL DEFAULT ''"},
        {"accounts", "temp_until", "ALTER TABLE accounts ADD COLUMN temp_until INTEGER NOT NULL DEFAULT 0"},
        {"backups", "hidden_at", "ALTER TABLE backups ADD COLUMN hidden_at INTEGER NOT NULL DEFAULT 0"},
    };
    for (const Added& a : added)
        if (!hasColumn(a.table, a.column) && !exec(a.sql, error)) return false;
    // Done last, so that the database files created above are covered as well. An outbox inside
    // the folder is reached by the same walk; only one elsewhere needs its own.
    MakePrivate(folder_);
    if (!outbox_.startsWith(folder_ + "/")) MakePrivate(outbox_);
    return true;
}

std::optional<Account> AccountStore::account(const QString& email) {
    Stmt q(db_, "SELECT email, hash, created, verified, code, attempts, temp_hash, temp_until FROM accounts WHERE email = ?");
    q.bind(1, email);
    if (!q.step()) return std::nullopt;
    Account a;
    a.email = q.text(0);
    a.hash = q.text(1);
    a.created = QDate::fromString(q.text(2), Qt::ISODate);
    a.verified = q.integer(3) != 0;
    a.code = q.text(4);
    a.codeAttempts = int(q.integer(5));
    a.tempHash = q.text(6);
    a.tempUntil = q.integer(7);
    return a;
}

// The address is the primary key, so a second account with the same one, in whatever letter case,
// makes the insert fail and the result false.
bool AccountStore::createAccount(const QString& email, const QString& hash, bool verified, const QString& code) {
    Stmt q(db_, "INSERT INTO accounts(email, hash, created, verified, code) VALUES(?, ?, ?, ?, ?)");
    const QDate today = QDateTime::fromSecsSinceEpoch(now()).date();
    return q.bind(1, email).bind(2, hash).bind(3, today.toString(Qt::ISODate)).bind(4, qint64(verified)).bind(5, code).run();
}

// The code is erased along with the change, so it cannot be used again. As with the other updates
// here, true means that the statement ran, not that an account matched.
bool AccountStore::setVerified(const QString& email) {
    Stmt q(db_, "UPDATE accounts SET verified = 1, code = '', attempts = 0 WHERE email = ?");
    return q.bind(1, email).run();
}

// Stores the given number of attempts as it is; counting up is left to the caller.
bool AccountStore::setCode(const QString& email, const QString& code, int attempts) {
    Stmt q(db_, "UPDATE accounts SET code = ?, attempts = ? WHERE email = ?");
    return q.bind(1, code).bind(2, qint64(attempts)).bind(3, email).run();
}

// A new main password also cancels a temporary one that is still pending.
bool AccountStore::setHash(const QString& email, const QString& hash) {
    Stmt q(db_, "UPDATE accounts SET hash = ?, temp_hash = '', temp_until = 0 WHERE email = ?");
    return q.bind(1, hash).bind(2, email).run();
}

// The temporary hash is kept beside the main one, which stays in place.
bool AccountStore::setTemporary(const QString& email, const QString& hash, qint64 until) {
    Stmt q(db_, "UPDATE accounts SET temp_hash = ?, temp_until = ? WHERE email = ?");
    return q.bind(1, hash).bind(2, until).bind(3, email).run();
}

// Returns the seconds still to wait, or 0 when there is no entry or its time has passed. With
// until at 1000 and the clock at 940 it is 60.
qint64 AccountStore::refusedFor(Guess kind, const QString& email, const QString& address) {
    Stmt q(db_, "SELECT until FROM guesses WHERE kind = ? AND email = ? AND addr = ?");
    q.bind(1, kindName(kind)).bind(2, email).bind(3, address);
    if (!q.step()) return 0;
    return qMax<qint64>(0, q.integer(0) - now());
}

// Counts a wrong guess for this kind, account and address. The fifth in a row starts a refusal and
// sets the count back to 0, so five more are needed for the next, longer one.
void AccountStore::failure(Guess kind, const QString& email, const QString& address) {
    const qint64 t = now();
    qint64 fails = 0, level = 0, until = 0;
    {
        Stmt q(db_, "SELECT fails, level, until FROM guesses WHERE kind = ? AND email = ? AND addr = ?");
        q.bind(1, kindName(kind)).bind(2, email).bind(3, address);
        if (q.step()) {
            fails = q.integer(0);
            level = q.integer(1);
            until = q.integer(2);
        }
    }
    // The day is counted from the end of the last refusal, not from the last wrong guess.
    if (until != 0 && t - until > kForgetLevelAfter) level = 0;
    ++fails;
    if (fails >= kGuessesInARow) {
        // Levels 0 to 5 give 1, 2, 4, 8, 16 and 32 minutes; level 6 would give 64 and is cut to
        // 60, as is everything after it. Limiting the shift to 6 keeps it in range whatever the
        // stored level.
        until = t + 60 * qMin<qint64>(60, qint64(1) << qMin<qint64>(level, 6));
        level = qMin<qint64>(level + 1, 7);
        fails = 0;
    }
    Stmt w(db_, "INSERT OR REPLACE INTO guesses(kind, email, addr, fails, level, until) VALUES(?, ?, ?, ?, ?, ?)");
    w.bind(1, kindName(kind)).bind(2, email).bind(3, address).bind(4, fails).bind(5, level).bind(6, until).run();
    // Also counted by account alone, so that guesses spread over many addresses still add up.
    if (kind == Guess::Password) addEvent(QStringLiteral("fail"), email);
}

// Deleting the row forgets the level as well as the count, so the next refusal starts at one
// minute again. A correct password also marks the address as known for the account; a correct code
// does not.
void AccountStore::success(Guess kind, const QString& email, const QString& address) {
    Stmt d(db_, "DELETE FROM guesses WHERE kind = ? AND email = ? AND addr = ?");
    d.bind(1, kindName(kind)).bind(2, email).bind(3, address).run();
    if (kind == Guess::Password) {
        Stmt k(db_, "INSERT OR IGNORE INTO known_addresses(email, addr) VALUES(?, ?)");
        k.bind(1, email).bind(2, address).run();
    }
}

bool AccountStore::knownAddress(const QString& email, const QString& address) {
    Stmt q(db_, "SELECT 1 FROM known_addresses WHERE email = ? AND addr = ?");
    q.bind(1, email).bind(2, address);
    return q.step();
}

// Each new event also clears out old ones of every kind, which keeps the table small without a
// separate job. Events are kept for two days, so periods asked of events() and eventsWait() must
// not be longer than that.
void AccountStore::addEvent(const QString& kind, const QString& key) {
    const qint64 t = now();
    Stmt q(db_, "INSERT INTO events(kind, key, at) VALUES(?, ?, ?)");
    q.bind(1, kind).bind(2, key).bind(3, t).run();
    // Nothing is counted over more than a day.
    Stmt d(db_, "DELETE FROM events WHERE at < ?");
    d.bind(1, t - 2 * 86400).run();
}

int AccountStore::events(const QString& kind, const QString& key, qint64 periodSeconds) {
    Stmt q(db_, "SELECT COUNT(*) FROM events WHERE kind = ? AND key = ? AND at > ?");
    q.bind(1, kind).bind(2, key).bind(3, now() - periodSeconds);
    return q.step() ? int(q.integer(0)) : 0;
}

// Returns the seconds until fewer than limit events remain in the period, or 0 when that is
// already so. limit has to be at least 1.
qint64 AccountStore::eventsWait(const QString& kind, const QString& key, qint64 periodSeconds, int limit) {
    // The (count - limit + 1)-th newest event of the period must age out first.
    Stmt q(db_, "SELECT at FROM events WHERE kind = ? AND key = ? AND at > ? ORDER BY at DESC LIMIT 1 OFFSET ?");
    // The offset picks the limit-th newest event. With limit 3, a period of 3600 and events at
    // 100, 200, 300 and 400, that is 200; at time 500 the wait is 200 + 3600 - 500 = 3300, after
    // which only two are left.
    q.bind(1, kind).bind(2, key).bind(3, now() - periodSeconds).bind(4, qint64(limit - 1));
    if (!q.step()) return 0;
    // The clock is read a second time here and may have moved on, so at least 1 is returned: 0
    // would mean no wait.
    return qMax<qint64>(1, q.integer(0) + periodSeconds - now());
}

std::vector<StoredBackup> AccountStore::backups(const QString& email) {
    std::vector<StoredBackup> out;
    Stmt q(db_, "SELECT id, stamp, remark, size FROM backups WHERE email = ? AND hidden_at = 0 ORDER BY id");
    q.bind(1, email);
    while (q.step())
        out.push_back({q.integer(0), QDateTime::fromString(q.text(1), Qt::ISODate), q.text(2), q.integer(3), 0});
    return out;
}

// Hidden backups count too, since their files take up space until they are purged. Without any
// rows SUM gives NULL, which COALESCE turns into 0.
qint64 AccountStore::usedBytes(const QString& email) {
    Stmt q(db_, "SELECT COALESCE(SUM(size), 0) FROM backups WHERE email = ?");
    q.bind(1, email);
    return q.step() ? q.integer(0) : 0;
}

// Takes over the uploaded file by moving it, so it no longer exists at its old path on success.
// The row has to come first because its id names the archive. Returns the id, or 0 on failure,
// which is never a valid id.
qint64 AccountStore::addBackup(const QString& email, const QString& uploadedFile, qint64 size, const QString& remark) {
    Stmt q(db_, "INSERT INTO backups(email, stamp, remark, size) VALUES(?, ?, ?, ?)");
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(now());
    if (!q.bind(1, email).bind(2, stamp.toString(Qt::ISODate)).bind(3, remark).bind(4, size).run()) return 0;
    const qint64 id = sqlite3_last_insert_rowid(db_);
    const QString target = archiveFile(id);
    // QFile::rename does not replace an existing file, so a leftover under this name would block
    // the move.
    QFile::remove(target);
    ::chmod(QFile::encodeName(uploadedFile).constData(), 0600);
    if (!QFile::rename(uploadedFile, target)) {
        // Without its file the row would list a backup that cannot be fetched, so it is taken
        // back.
        Stmt d(db_, "DELETE FROM backups WHERE id = ?");
        d.bind(1, id).run();
        return 0;
    }
    return id;
}

// Only marks the row; the archive stays so that undelete can bring it back. The condition
// hidden_at = 0 keeps a second call from restarting the time until the purge, and the address
// keeps one account from hiding another's backup.
bool AccountStore::hideBackup(const QString& email, qint64 id) {
    Stmt q(db_, "UPDATE backups SET hidden_at = ? WHERE id = ? AND email = ? AND hidden_at = 0");
    if (!q.bind(1, now()).bind(2, id).bind(3, email).run()) return false;
    return sqlite3_changes(db_) == 1;
}

bool AccountStore::undelete(const QString& email, qint64 id) {
    Stmt q(db_, "UPDATE backups SET hidden_at = 0 WHERE id = ? AND email = ? AND hidden_at != 0");
    if (!q.bind(1, id).bind(2, email).run()) return false;
    // The statement also succeeds when no row matches, so the number of changed rows tells whether
    // a hidden backup of this account was really restored.
    return sqlite3_changes(db_) == 1;
}

int AccountStore::purgeHidden(qint64 keepSeconds) {
    // The ids are gathered first, so the reading statement is finished before rows are deleted
    // from the same table.
    std::vector<qint64> ids;
    {
        Stmt q(db_, "SELECT id FROM backups WHERE hidden_at != 0 AND hidden_at < ?");
        q.bind(1, now() - keepSeconds);
        while (q.step()) ids.push_back(q.integer(0));
    }
    int n = 0;
    for (qint64 id : ids) {
        Stmt d(db_, "DELETE FROM backups WHERE id = ?");
        // The row goes before the file: if deleting it fails, the backup stays whole and the next
        // purge tries again.
        if (!d.bind(1, id).run()) continue;
        QFile::remove(archiveFile(id));
        ++n;
    }
    return n;
}

// An unknown id, another account's backup and a hidden one all give the same empty path.
QString AccountStore::archivePath(const QString& email, qint64 id) {
    Stmt q(db_, "SELECT id FROM backups WHERE id = ? AND email = ? AND hidden_at = 0");
    q.bind(1, id).bind(2, email);
    if (!q.step()) return {};
    return archiveFile(id);
}

// Covers all accounts and hidden backups too, unlike backups() and archivePath().
QStringList AccountStore::archiveFiles() {
    QStringList out;
    Stmt q(db_, "SELECT id FROM backups ORDER BY id");
    while (q.step()) out << archiveFile(q.integer(0));
    return out;
}

// Writes the mail as a text file into the outbox and returns its path, or an empty text if the
// address is refused or writing fails.
QString AccountStore::mail(const QString& to, const QString& subject, const QString& body) {
    if (!IsAccountEmail(to)) return {};
    const QDateTime when = QDateTime::fromSecsSinceEpoch(now(), QTimeZone::utc());
    QString safe;
    // Characters such as / or @ become _, so the address cannot lead out of the outbox folder.
    for (const QChar c : to) safe += (c.isLetterOrNumber() || c == '.' || c == '-' || c == '_') ? c : QChar('_');
    // Named by the real time of writing (and a sequence), so that the names sort in the
    // order the mails were written.
    static int sequence = 0;
    const QString name = QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmsszzz") + "-" +
                         QString::number(++sequence % 1000000).rightJustified(6, '0') + "_" + safe + "_" +
                         QString::number(randombytes_uniform(1000000000)).rightJustified(9, '0') + ".txt";
    const QString path = outbox_ + "/" + name;
    // QSaveFile writes under a temporary name and renames on commit, so whoever reads the outbox
    // never finds half a mail under the final name.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    QString text = mailHeader(QStringLiteral("From"), mailFrom_) + mailHeader(QStringLiteral("To"), to) +
                   mailHeader(QStringLiteral("Subject"), subject) +
                   mailHeader(QStringLiteral("Date"), when.toString(Qt::RFC2822Date)) +
                   mailHeader(QStringLiteral("MIME-Version"), QStringLiteral("1.0")) +
                   mailHeader(QStringLiteral("Content-Type"), QStringLiteral("text/plain; charset=utf-8")) +
                   mailHeader(QStringLiteral("Content-Transfer-Encoding"), QStringLiteral("8bit")) + "\r\n";
    // The body: the server's lines, none of which can start a header.
    QString b = body;
    // The pairs must be replaced first; otherwise each \r\n would turn into two line breaks.
    // Afterwards every kind of line end is written as \r\n.
    b.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
    text += b.split('\n').join(QStringLiteral("\r\n")) + "\r\n";
    f.write(text.toUtf8());
    // An earlier write error makes commit fail as well, so the result of write need not be
    // checked.
    if (!f.commit()) return {};
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return path;
}

}  // namespace focuvia::server
