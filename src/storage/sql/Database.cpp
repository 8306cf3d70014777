// SQL over dBase tables: an in-memory SQLite connection whose tables are the "dbf"
// virtual tables of the files named in the statements.
#include "storage/sql/Database.h"

#include "storage/dbf/DbfFile.h"
#include "storage/dbf/DbfFormat.h"
#include "storage/dbf/DbfText.h"
#include "storage/sql/DbfModule.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sqlite3.h>

namespace focuvia {

using dbf::DbfFile;

// ---- ResultSet ----

namespace {

QString textOfValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // A whole number is printed without decimals or exponent: 12.0 gives "12", 12.5 gives
        // "12.5". From 1e15 on, the 15-digit general form below is used.
        if (d == double(qint64(d)) && std::abs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    return v.toString();
}

double numberOfValue(const QVariant& v) { return v.isValid() ? v.toDouble() : 0.0; }

// Reals are rounded to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives
// -3. Missing values count as 0.
qint64 integerOfValue(const QVariant& v) {
    if (!v.isValid()) return 0;
    if (v.typeId() == QMetaType::Double) return qint64(std::llround(v.toDouble()));
    return v.toLongLong();
}

// The first match wins when a result has two columns of the same name.
int indexOfName(const QStringList& columns, const QString& name) {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

}  // namespace

int ResultSet::columnIndex(const QString& name) const { return indexOfName(columns_, name); }

// The overloads by name turn the name into an index and then call the one by index. An unknown
// column throws, so a misspelt name is not mistaken for an empty value.
QVariant ResultSet::value(int r, const QString& column) const {
    const int c = columnIndex(column);
    if (c < 0) throw StorageError(QString("Rezultatul nu are coloana %1.").arg(column));
    return value(r, c);
}

QString ResultSet::text(int r, const QString& column) const {
    const int c = columnIndex(column);
    if (c < 0) throw StorageError(QString("Rezultatul nu are coloana %1.").arg(column));
    return text(r, c);
}

double ResultSet::number(int r, const QString& column) const {
    const int c = columnIndex(column);
    if (c < 0) throw StorageError(QString("Rezultatul nu are coloana %1.").arg(column));
    return number(r, c);
}

qint64 ResultSet::integer(int r, const QString& column) const {
    const int c = columnIndex(column);
    if (c < 0) throw StorageError(QString("Rezultatul nu are coloana %1.").arg(column));
    return integer(r, c);
}

QString ResultSet::text(int r, int c) const { return textOfValue(rows_.at(size_t(r)).at(c)); }

double ResultSet::number(int r, int c) const { return numberOfValue(rows_.at(size_t(r)).at(c)); }

qint64 ResultSet::integer(int r, int c) const { return integerOfValue(rows_.at(size_t(r)).at(c)); }

// ---- KeptRows ----

int KeptRows::columnIndex(const QString& name) const { return indexOfName(columns_, name); }

// Copies the current row of a running statement into flat storage: one Cell per column, row after
// row, with texts and blobs packed one behind the other in bytes_. It must run before the
// statement is stepped again, as the row's own bytes last no longer.
void KeptRows::add(const RowView& row) {
    const int n = int(columns_.size());
    for (int c = 0; c < n; ++c) {
        Cell cell;
        cell.i = 0;
        // The kind is read before the value, because SQLite does not define the column type once a
        // conversion has taken place.
        cell.kind = row.kind(c);
        switch (cell.kind) {
        case RowView::Integer: cell.i = row.integer(c); break;
        case RowView::Real: cell.d = row.real(c); break;
        case RowView::Text:
        case RowView::Blob: {
            const QByteArrayView b = row.utf8(c);
            // A position is kept rather than a pointer, since bytes_ may move in memory as it
            // grows.
            cell.at = bytes_.size();
            cell.size = quint32(b.size());  // SQLite holds no value of 4 GB
            if (!b.isEmpty()) bytes_.append(b.data(), size_t(b.size()));
            break;
        }
        case RowView::Null: break;
        }
        cells_.push_back(cell);
    }
}

// The view points into bytes_; a later add() may move that storage and leave the view dangling.
QByteArrayView KeptRows::bytes(int r, int c) const {
    const Cell& x = cell(r, c);
    return QByteArrayView(bytes_.data() + x.at, qsizetype(x.size));
}

QVariant KeptRows::value(int r, int c) const {
    const Cell& x = cell(r, c);
    switch (x.kind) {
    case RowView::Integer: return QVariant(x.i);
    case RowView::Real: return QVariant(x.d);
    case RowView::Text: return QString::fromUtf8(bytes(r, c));
    case RowView::Blob: return bytes(r, c).toByteArray();
    case RowView::Null: break;
    }
    return {};
}

// Texts are decoded straight from the packed bytes. The other kinds go through textOfValue(), so
// numbers read the same here as in a ResultSet.
QString KeptRows::text(int r, int c) const {
    const Cell& x = cell(r, c);
    if (x.kind == RowView::Text) return QString::fromUtf8(bytes(r, c));
    return textOfValue(value(r, c));
}

double KeptRows::number(int r, int c) const {
    const Cell& x = cell(r, c);
    if (x.kind == RowView::Integer) return double(x.i);
    if (x.kind == RowView::Real) return x.d;
    return numberOfValue(value(r, c));
}

// Reals and texts take the long way through integerOfValue(), which gives the same rounding as a
// ResultSet.
qint64 KeptRows::integer(int r, int c) const {
    const Cell& x = cell(r, c);
    if (x.kind == RowView::Integer) return x.i;
    return integerOfValue(value(r, c));
}

// Copies the rows that pass, in their old order; this result is left unchanged.
ResultSet ResultSet::filtered(const std::function<bool(const QVariantList&)>& keep) const {
    std::vector<QVariantList> rows;
    for (const auto& r : rows_)
        if (keep(r)) rows.push_back(r);
    return ResultSet(columns_, std::move(rows));
}

// ---- Database ----

struct Database::Impl {
    sqlite3* db = nullptr;
    // The virtual tables refer to their file by its position here, so an entry is emptied rather
    // than erased when one file is forgotten. Erasing it would shift the numbers of the files
    // behind it.
    sql::FileSlots fileSlots;                        // open files, by slot
    // The keys are resolved absolute paths, so different spellings of one file lead to the same
    // DbfFile and thus to the same locks.
    std::map<QString, size_t> slotOfPath;         // real path -> slot
    // Several names may share one slot, for instance a base name from nameTablesIn() and the
    // quoted path used in a statement.
    std::map<QString, size_t> tableSlot;          // registered SQL name (lower case) -> slot
    std::map<QString, QString> tableName;         // lower case -> name as registered
    std::map<QString, int> tableGeneration;       // lower case -> layout generation seen
    std::map<QString, QString> damagedName;       // lower case name left unnamed -> why

    // authorizer results of the statement being prepared
    std::set<QString> reads, writes;
    // locks kept from BEGIN to COMMIT / ROLLBACK
    std::vector<std::shared_ptr<DbfFile>> held;

    // prepared statements by their text, with the tables they lock
    struct CachedStatement {
        sqlite3_stmt* st = nullptr;
        std::set<QString> names, writes;
        int consumed = 0;   // bytes of the text the statement took
        bool busy = false;  // running now (a nested run prepares its own)
    };
    std::map<QString, CachedStatement> statements;

    // Finalizes the cached statements that are not running. A busy one is still being stepped
    // further up the call stack, which also holds a pointer to its entry; map entries stay where
    // they are when their neighbours are erased.
    void clearStatements() {
        for (auto it = statements.begin(); it != statements.end();) {
            if (it->second.busy) {
                ++it;
                continue;
            }
            sqlite3_finalize(it->second.st);
            it = statements.erase(it);
        }
    }
    // The end of one run of a statement.
    void done(sqlite3_stmt* st, CachedStatement* cached) {
        // A cached statement is reset for its next run, and its bindings are dropped so that
        // copied texts do not linger. One that was prepared for this run only is finalized.
        if (cached && cached->st == st) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            cached->busy = false;
        } else {
            sqlite3_finalize(st);
        }
    }

    // Locks are given back in the reverse of the order in which they were taken. A file locked by
    // two statements of the transaction stands here twice and is unlocked twice.
    void releaseHeld() {
        for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->unlock();
        held.clear();
    }

    ~Impl() {
        // Statements go first, then the connection, and the locks last, so that the rollback of an
        // open transaction still runs under them.
        for (auto& [t, e] : statements) sqlite3_finalize(e.st);
        if (db) sqlite3_close_v2(db);  // an open transaction is rolled back
        releaseHeld();
    }

    [[noreturn]] void sqlFail(const QString& sql) const {
        // The message belongs to the latest call on the connection, so nothing else may use db
        // between the failure and this line.
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        // messages of the table layer already name the file and are Romanian
        if (msg.startsWith("Tabela") || msg.startsWith("Coloana")) throw StorageError(msg);
        // a table named by its file that could not be named: its damage is the answer
        static const QString kNoSuchTable = QStringLiteral("no such table: ");
        if (msg.startsWith(kNoSuchTable)) {
            // "no such table: Log" looks up "log", the lower-case key under which nameTablesIn()
            // stored the reason.
            const auto it = damagedName.find(msg.mid(kNoSuchTable.size()).trimmed().toLower());
            if (it != damagedName.end()) throw StorageError(it->second);
        }
        throw StorageError(QString("Eroare in comanda SQL: %1\r%2").arg(msg, sql.trimmed().left(300)));
    }

    void run(const QString& statement) {
        char* err = nullptr;
        if (sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The text is copied before sqlite3_free() releases it; the exception below carries
            // the copy.
            const QString m = QString::fromUtf8(err ? err : "?");
            sqlite3_free(err);
            throw StorageError(QString("Eroare in comanda SQL: %1").arg(m));
        }
    }

    // Returns the one open DbfFile for a path, opening it on first use. Every statement that names
    // the file must get this same object, because locks and staged rows live in it.
    std::shared_ptr<DbfFile> fileFor(const QString& path) {
        const QString real = DbfFile::resolvePath(path);
        const QString key = QFileInfo(real).absoluteFilePath();
        auto it = slotOfPath.find(key);
        if (it != slotOfPath.end() && fileSlots[it->second]) return fileSlots[it->second];
        // A table moved aside by a rewrite is waited for, or put back when its rewriter died.
        if (!QFileInfo::exists(real) && !DbfFile::awaitInPlace(real))
            throw StorageError(QString("Tabela \"%1\" nu exista.").arg(QDir::toNativeSeparators(path)));
        // The slot is recorded only after the open succeeded, so a file that cannot be opened
        // leaves no trace and is tried again next time.
        auto file = DbfFile::open(key, true);
        size_t slot = fileSlots.size();
        fileSlots.push_back(file);
        slotOfPath[key] = slot;
        return file;
    }

    size_t slotFor(const QString& path) {
        // Opening first guarantees that the lookup below finds an entry; without it operator[]
        // would quietly create slot 0 for an unknown path.
        fileFor(path);
        return slotOfPath[QFileInfo(DbfFile::resolvePath(path)).absoluteFilePath()];
    }

    // Quotes a name as an SQL identifier by doubling the quotes inside it: a"b becomes "a""b".
    static QString quoted(const QString& name) {
        QString q = name;
        q.replace('"', "\"\"");
        return '"' + q + '"';
    }

    // Makes `name` (an SQL identifier) stand for the file at `path`.
    void registerTable(const QString& name, const QString& path) {
        const QString key = name.toLower();
        // A name keeps the file it was first given until unregister(); a second registration under
        // another path changes nothing.
        if (tableSlot.count(key)) return;
        const size_t slot = slotFor(path);
        // The slot number is the module's only argument. If SQLite refuses the table, run() throws
        // and the maps below stay without the name.
        run(QString("CREATE VIRTUAL TABLE temp.%1 USING dbf(%2)").arg(quoted(name)).arg(slot));
        tableSlot[key] = slot;
        tableName[key] = name;
        tableGeneration[key] = fileSlots[slot]->layoutGeneration();
    }

    void unregister(const QString& key) {
        // Cached statements were compiled against the table about to be dropped, so they go before
        // it does.
        clearStatements();
        auto it = tableName.find(key);
        if (it == tableName.end()) return;
        // Copied because the entry is erased before the DROP that needs the name.
        const QString name = it->second;
        tableSlot.erase(key);
        tableName.erase(key);
        tableGeneration.erase(key);
        run(QString("DROP TABLE IF EXISTS temp.%1").arg(quoted(name)));
    }

    // Forgets everything known about one file (after it was rewritten or deleted here).
    void forgetFile(const QString& path) {
        const QString real = QFileInfo(DbfFile::resolvePath(path)).absoluteFilePath();
        auto it = slotOfPath.find(real);
        if (it == slotOfPath.end()) return;
        const size_t slot = it->second;
        // The names are collected first, since unregister() erases from tableSlot and would upset
        // a loop running over it.
        std::vector<QString> keys;
        for (const auto& [k, s] : tableSlot)
            if (s == slot) keys.push_back(k);
        for (const auto& k : keys) unregister(k);
        // The slot stays behind empty and is not used again; opening the same path later adds a
        // new one at the end.
        fileSlots[slot].reset();
        slotOfPath.erase(it);
    }

    // Re-registers the names of a file whose columns changed.
    void refreshLayout(size_t slot) {
        // Both the key and the registered spelling are copied, because unregister() erases them
        // and registerTable() needs the spelling again.
        std::vector<std::pair<QString, QString>> names;
        for (const auto& [k, s] : tableSlot)
            if (s == slot) names.emplace_back(k, tableName[k]);
        const QString path = fileSlots[slot]->path();
        for (const auto& [k, n] : names) unregister(k);
        // The new layout is accepted between the drop and the new registration, so that the tables
        // are declared again with the columns the file has now. The slot is the same, as
        // slotOfPath was not touched.
        fileSlots[slot]->acknowledgeLayout();
        for (const auto& [k, n] : names) registerTable(n, path);
    }
};

namespace {

// Double-quoted identifiers of a statement naming .dbf files (string literals and
// comments skipped).
QStringList quotedTables(const QString& sql) {
    QStringList out;
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == '\'') {
            // A doubled quote belongs to the literal and does not end it, so 'it''s "x.dbf"' is
            // skipped as a whole.
            for (++i; i < n; ++i)
                if (sql[i] == '\'') {
                    if (i + 1 < n && sql[i + 1] == '\'') ++i;
                    else break;
                }
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const int e = sql.indexOf("*/", i + 2);
            // Leaves i on the closing slash, which the loop then steps over; a comment without an
            // end runs to the end of the text.
            i = e < 0 ? n : e + 1;
        } else if (c == '"') {
            QString id;
            for (++i; i < n; ++i) {
                if (sql[i] == '"') {
                    if (i + 1 < n && sql[i + 1] == '"') {
                        // Undoes the doubling made by quoted(), so the path comes out as the file
                        // is called.
                        id += '"';
                        ++i;
                    } else {
                        break;
                    }
                } else {
                    id += sql[i];
                }
            }
            // Identifiers without the .dbf ending are left to SQLite: they may be columns, aliases
            // or names registered earlier. Of two spellings that differ only in case, the first is
            // kept.
            if (id.endsWith(".dbf", Qt::CaseInsensitive) && !out.contains(id, Qt::CaseInsensitive)) out << id;
        }
    }
    return out;
}

// Binds by the type of the variant. Texts and blobs are bound as SQLITE_TRANSIENT, which makes
// SQLite take a copy; the local byte arrays are gone before the statement is stepped.
void bindValue(sqlite3_stmt* st, int i, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, i);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: sqlite3_bind_int(st, i, v.toBool() ? 1 : 0); break;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long: case QMetaType::LongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::ULong: case QMetaType::ULongLong:
        sqlite3_bind_int64(st, i, v.toLongLong());
        break;
    case QMetaType::Double: case QMetaType::Float: sqlite3_bind_double(st, i, v.toDouble()); break;
    case QMetaType::QDate: {
        // Year first and zero-padded, so that comparing the texts compares the dates. This is also
        // the form in which DATE columns are read.
        const QByteArray t = v.toDate().toString("yyyy-MM-dd").toUtf8();
        sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime: {
        const QByteArray t = v.toDateTime().toString("yyyy-MM-dd HH:mm:ss").toUtf8();
        sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    }
    }
}

// Goes by the type of this one cell, since SQLite types values and not columns. Texts and blobs
// are copied and so outlive the next step.
QVariant columnValue(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, c));
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
    default: return {};
    }
}

// ---- the table statements the layer carries out itself ----

struct Ddl {
    enum Kind { None, Create, Alter, Drop } kind = None;
    QString path;
    QString rest;  // text after the table name
    bool ifExists = false;
};

// Recognises one table statement on a quoted .dbf name. Anything else comes back as None and is
// left to SQLite, including CREATE TABLE on a name without that ending.
Ddl parseDdl(const QString& sql) {
    static const QRegularExpression re(
        R"RE(^\s*(CREATE\s+TABLE(\s+IF\s+NOT\s+EXISTS)?|ALTER\s+TABLE|DROP\s+TABLE(\s+IF\s+EXISTS)?)\s+"((?:[^"]|"")*)"\s*(.*?)\s*;?\s*$)RE",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    Ddl d;
    const auto m = re.match(sql);
    if (!m.hasMatch()) return d;
    QString path = m.captured(4);
    path.replace("\"\"", "\"");
    if (!path.endsWith(".dbf", Qt::CaseInsensitive)) return d;
    // simplified() turns line breaks and repeated blanks into single blanks before the verb is
    // compared.
    const QString verb = m.captured(1).simplified().toUpper();
    d.kind = verb.startsWith("CREATE") ? Ddl::Create : verb.startsWith("ALTER") ? Ddl::Alter : Ddl::Drop;
    // One flag serves both IF NOT EXISTS of CREATE and IF EXISTS of DROP; runDdl() reads it
    // according to the verb.
    d.ifExists = !m.captured(2).isEmpty() || !m.captured(3).isEmpty();
    d.path = path;
    d.rest = m.captured(5);
    return d;
}

// Splits at commas outside parentheses.
QStringList splitTop(const QString& s) {
    // Commas count only at depth 0: "A NUMERIC(10,2), B DATE" gives two items, not three.
    QStringList out;
    int depth = 0;
    QString cur;
    for (QChar c : s) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) {
            out << cur.trimmed();
            cur.clear();
        } else {
            cur += c;
        }
    }
    // An empty last item is dropped, so a trailing comma does no harm. An empty item in the middle
    // is kept, and parseColumn() rejects it.
    if (!cur.trimmed().isEmpty()) out << cur.trimmed();
    return out;
}

// Turns one definition into a dBase column: suma DECIMAL(12,2) becomes SUMA, type N, width 12, 2
// decimals. The pattern has to match the whole text, so a clause after the type, such as NOT NULL,
// is an error and is not silently lost.
ColumnDef parseColumn(const QString& text, const QString& path) {
    static const QRegularExpression re(
        R"RE(^"?([A-Za-z_][A-Za-z0-9_]*)"?\s+([A-Za-z]+(?:\s+PRECISION)?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?$)RE",
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text.simplified());
    if (!m.hasMatch())
        throw StorageError(QString("Tabela \"%1\": definitia de coloana \"%2\" nu este inteleasa.").arg(path, text));
    ColumnDef c;
    c.name = m.captured(1).toUpper();
    const QString type = m.captured(2).toUpper();
    const bool hasP = !m.captured(3).isEmpty();
    // Absent groups are empty texts and convert to 0; hasP tells a missing width from a written
    // one.
    const int p = m.captured(3).toInt();
    const int s = m.captured(4).toInt();
    if (type == "CHAR" || type == "CHARACTER" || type == "VARCHAR") {
        c.type = 'C';
        c.width = hasP ? p : 1;
    } else if (type == "DECIMAL" || type == "NUMERIC" || type == "NUMBER") {
        c.type = 'N';
        c.width = hasP ? p : 10;
        c.decimals = s;
    } else if (type == "FLOAT" || type == "DOUBLE PRECISION" || type == "DOUBLE" || type == "REAL") {
        c.type = 'F';
        c.width = hasP ? p : 20;
        // Four decimals are the default only when no width is given: FLOAT is 20 wide with 4
        // decimals, FLOAT(10) is 10 wide with none.
        c.decimals = hasP ? s : 4;
    } else if (type == "INTEGER" || type == "INT") {
        c.type = 'N';
        // Eleven characters hold the longest 32-bit value, -2147483648.
        c.width = 11;
    } else if (type == "SMALLINT") {
        c.type = 'N';
        // Six characters hold -32768.
        c.width = 6;
    } else if (type == "DATE") {
        c.type = 'D';
        c.width = 8;
    } else if (type == "BOOLEAN" || type == "LOGICAL") {
        c.type = 'L';
        c.width = 1;
    } else {
        throw StorageError(QString("Tabela \"%1\": tipul %2 al coloanei %3 nu este permis.").arg(path, type, c.name));
    }
    return c;
}

}  // namespace

Database::Database() : d(std::make_unique<Impl>()) {
    // NOMUTEX leaves out SQLite's own locking, so a Database must not be used by two threads at
    // once. If opening fails, the destructor of Impl still closes the handle.
    if (sqlite3_open_v2(":memory:", &d->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        throw StorageError("Baza de date SQL nu poate fi pornita.");
    // The module keeps the address of fileSlots, which stays put because Impl lives on the heap
    // for as long as the connection does.
    sql::registerDbfModule(d->db, &d->fileSlots);
    sqlite3_set_authorizer(
        d->db,
        [](void* arg, int action, const char* a1, const char*, const char*, const char*) -> int {
            // The callback refuses nothing; it only notes which tables a statement reads and which
            // it changes. runStatements() derives the locks from that.
            auto* impl = static_cast<Impl*>(arg);
            if (!a1) return SQLITE_OK;
            const QString name = QString::fromUtf8(a1).toLower();
            if (action == SQLITE_READ) impl->reads.insert(name);
            else if (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE)
                impl->writes.insert(name);
            return SQLITE_OK;
        },
        d.get());
}

Database::~Database() = default;

QString Database::table(const QString& path) { return Impl::quoted(path); }

bool Database::tableExists(const QString& path) {
    const QString resolved = DbfFile::resolvePath(path);
    // A table in the middle of a rewrite may be missing for a moment, so a missing file is waited
    // for before the answer is no.
    return QFileInfo::exists(resolved) || DbfFile::awaitInPlace(resolved);
}

QString Database::resolvePath(const QString& path) { return DbfFile::resolvePath(path); }

// Lets statements use the base name of every .dbf file directly in the folder: Log.DBF can be
// written as Log. If two files share a base name regardless of case, the one listed first keeps
// it.
void Database::nameTablesIn(const QString& folder) {
    const QDir dir(folder);
    const auto entries = dir.entryInfoList({"*"}, QDir::Files);
    for (const QFileInfo& fi : entries) {
        if (fi.suffix().compare("dbf", Qt::CaseInsensitive) != 0) continue;
        try {
            d->registerTable(fi.completeBaseName(), fi.absoluteFilePath());
        } catch (const StorageError& e) {
            // a damaged table stays unnamed; a statement naming it gets the damage
            d->damagedName[fi.completeBaseName().toLower()] = e.message();
        }
    }
}

namespace {

// One prepared statement with the locks of its tables, released in the destructor.
class Locked {
public:
    Locked() = default;
    ~Locked() { release(); }
    // A file is listed once, even when a statement reaches it under two names, and a single write
    // among its uses makes the lock a write lock.
    void add(const std::shared_ptr<DbfFile>& f, bool write) {
        for (auto& [file, w] : files_)
            if (file == f) {
                w = w || write;
                return;
            }
        files_.emplace_back(f, write);
    }
    void take() {
        // Locks are taken in path order, so two programs running statements over the same tables
        // cannot each hold the file the other is waiting for.
        std::sort(files_.begin(), files_.end(), [](const auto& a, const auto& b) { return a.first->path() < b.first->path(); });
        for (auto& [f, w] : files_) {
            if (w) f->lockWrite();
            else f->lockRead();
            // Noted only after the lock was obtained; if a later file fails, release() gives back
            // exactly those already held.
            taken_.push_back(f);
        }
    }
    void release() {
        for (auto it = taken_.rbegin(); it != taken_.rend(); ++it) (*it)->unlock();
        taken_.clear();
    }
    // Inside an explicit transaction the locks last until its end.
    void keepIn(std::vector<std::shared_ptr<DbfFile>>& held) {
        // The locks change owner: with taken_ emptied, the destructor unlocks nothing and
        // releaseHeld() does it at the end of the transaction.
        held.insert(held.end(), taken_.begin(), taken_.end());
        taken_.clear();
    }
    const std::vector<std::pair<std::shared_ptr<DbfFile>, bool>>& files() const { return files_; }

private:
    std::vector<std::pair<std::shared_ptr<DbfFile>, bool>> files_;
    std::vector<std::shared_ptr<DbfFile>> taken_;
};

}  // namespace

// Runs every statement of `sql`; rows of the statements that return rows go to onRow.
// Returns the number of rows changed.
// onStatementRow, when given, takes the rows instead of onRow, straight from the statement.
static int runStatements(Database::Impl* d, Database* self, const QString& sqlText, const QVariantList& params,
                         const std::function<bool(const QStringList&, const QVariantList&)>* onRow, QStringList* columnsOut,
                         const std::function<bool(sqlite3_stmt*)>* onStatementRow = nullptr);

int RowView::columnCount() const { return sqlite3_column_count(static_cast<sqlite3_stmt*>(st_)); }

// The name is the alias given in the statement, if there is one.
QString RowView::columnName(int c) const {
    return QString::fromUtf8(sqlite3_column_name(static_cast<sqlite3_stmt*>(st_), c));
}

// To be asked before utf8() on the same column, as that call may convert the value and leave its
// type undefined.
RowView::Kind RowView::kind(int c) const {
    switch (sqlite3_column_type(static_cast<sqlite3_stmt*>(st_), c)) {
    case SQLITE_INTEGER: return Integer;
    case SQLITE_FLOAT: return Real;
    case SQLITE_TEXT: return Text;
    case SQLITE_BLOB: return Blob;
    default: return Null;
    }
}

qint64 RowView::integer(int c) const { return sqlite3_column_int64(static_cast<sqlite3_stmt*>(st_), c); }

double RowView::real(int c) const { return sqlite3_column_double(static_cast<sqlite3_stmt*>(st_), c); }

QByteArrayView RowView::utf8(int c) const {
    auto* st = static_cast<sqlite3_stmt*>(st_);
    // The text is fetched before its size, so that the size is that of the UTF-8 form. NULL gives
    // an empty view. The view is good only until the statement is stepped, reset or finalized.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return QByteArrayView(text, text ? sqlite3_column_bytes(st, c) : 0);
}

QVariant RowView::value(int c) const { return columnValue(static_cast<sqlite3_stmt*>(st_), c); }

int Database::exec(const QString& sql, const QVariantList& params) {
    // With no receiver the rows are stepped through and dropped, so a SELECT in the text still
    // runs to its end.
    return runStatements(d.get(), this, sql, params, nullptr, nullptr);
}

// Joined with line breaks, so a "--" comment in one line does not swallow the next.
int Database::exec(const QStringList& lines, const QVariantList& params) { return exec(lines.join("\n"), params); }

ResultSet Database::query(const QString& sql, const QVariantList& params) {
    std::vector<QVariantList> rows;
    QStringList columns;
    std::function<bool(const QStringList&, const QVariantList&)> keep = [&](const QStringList&, const QVariantList& r) {
        rows.push_back(r);
        return true;
    };
    // The column names arrive even when no row does. If the text holds several statements that
    // return rows, their rows are gathered together and the names are those of the last.
    runStatements(d.get(), this, sql, params, &keep, &columns);
    return ResultSet(columns, std::move(rows));
}

ResultSet Database::query(const QStringList& lines, const QVariantList& params) { return query(lines.join("\n"), params); }

QVariant Database::scalar(const QString& sql, const QVariantList& params) {
    QVariant out;
    bool got = false;
    std::function<bool(const QStringList&, const QVariantList&)> first = [&](const QStringList&, const QVariantList& r) {
        if (!got && !r.isEmpty()) out = r.first();
        got = true;
        // Stops after the first row. Statements further on in the text are then not run.
        return false;
    };
    runStatements(d.get(), this, sql, params, &first, nullptr);
    return out;
}

void Database::forEach(const QString& sql, const QVariantList& params,
                       const std::function<bool(const QStringList& columns, const QVariantList& row)>& onRow) {
    runStatements(d.get(), this, sql, params, &onRow, nullptr);
}

// Like query(), but the cells go straight from SQLite into packed storage, without a QVariant for
// each.
KeptRows Database::keep(const QString& sql, const QVariantList& params) {
    KeptRows rows;
    QStringList columns;
    bool named = false;
    const std::function<bool(sqlite3_stmt*)> add = [&](sqlite3_stmt* st) {
        const RowView row(st);
        // The names are taken from the statement on its first row, as the storage must know its
        // column count before add() runs.
        if (!named) {
            QStringList names;
            for (int c = 0; c < row.columnCount(); ++c) names << row.columnName(c);
            rows = KeptRows(names);
            named = true;
        }
        rows.add(row);
        return true;
    };
    runStatements(d.get(), this, sql, params, nullptr, &columns, &add);
    // Without any row the names come from the run itself, so an empty result still knows its
    // columns.
    if (!named) rows = KeptRows(columns);
    return rows;
}

void Database::forEachRow(const QString& sql, const QVariantList& params,
                          const std::function<bool(const RowView& row)>& onRow) {
    // The RowView looks at the live statement, so the callback must copy whatever it wants to keep
    // after it returns.
    const std::function<bool(sqlite3_stmt*)> view = [&](sqlite3_stmt* st) { return onRow(RowView(st)); };
    runStatements(d.get(), this, sql, params, nullptr, nullptr, &view);
}

static int runDdl(Database* self, const QString& sql, const QString& path, bool ifExists, int kind, const QString& rest);

// "UPDATE <table> c SET" and "DELETE FROM <table> c WHERE": the alias written without AS
// gets the AS SQLite asks for.
static QString withAliasAs(const QString& sql) {
    static const QRegularExpression re(
        R"RE(^(\s*(?:UPDATE|DELETE\s+FROM)\s+"(?:[^"]|"")*"\s+)(?!AS\b|SET\b|WHERE\b)([A-Za-z_][A-Za-z0-9_]*\s+(?:SET|WHERE)\b))RE",
        QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    const auto m = re.match(out);
    // UPDATE "Log.dbf" c SET becomes UPDATE "Log.dbf" AS c SET. The pattern passes over AS, SET
    // and WHERE after the table, so statements without an alias, or with AS already there, stay as
    // they are.
    if (m.hasMatch()) out.insert(m.capturedEnd(1), "AS ");
    return out;
}

static int runStatements(Database::Impl* d, Database* self, const QString& sqlIn, const QVariantList& params,
                         const std::function<bool(const QStringList&, const QVariantList&)>* onRow, QStringList* columnsOut,
                         const std::function<bool(sqlite3_stmt*)>* onStatementRow) {
    int at = 0;
    while (at < sqlIn.size() && sqlIn[at].isSpace()) ++at;
    // Six letters are enough to tell the verbs apart and spare most statements the regular
    // expressions. The verb must open the text: after a leading comment neither the alias nor the
    // table statements are recognised.
    const QString word = sqlIn.mid(at, 6).toUpper();
    const QString sqlText = word.startsWith("UPDATE") || word.startsWith("DELETE") ? withAliasAs(sqlIn) : sqlIn;
    const bool maybeDdl = word.startsWith("CREATE") || word.startsWith("ALTER") || word.startsWith("DROP");
    const Ddl ddl = maybeDdl ? parseDdl(sqlText) : Ddl{};
    if (ddl.kind != Ddl::None) return runDdl(self, sqlText, ddl.path, ddl.ifExists, int(ddl.kind), ddl.rest);

    // SQLite looks up table names while compiling, so the files of the whole text are opened and
    // named before its first statement is prepared.
    for (const QString& name : quotedTables(sqlText)) d->registerTable(name, name);

    // tail, next and endAll point into these bytes, which therefore have to live until the loop
    // ends.
    const QByteArray utf8 = sqlText.toUtf8();
    const char* tail = utf8.constData();
    const char* const endAll = tail + utf8.size();
    int changes = 0;
    // Values are handed out across statements: if the first one has two placeholders, the second
    // starts with params[2].
    int paramBase = 0;
    bool stopped = false;
    while (tail < endAll && !stopped) {
        sqlite3_stmt* st = nullptr;
        Locked locks;
        bool retry = true;
        const char* next = nullptr;
        // a single statement run again (appends in a loop) keeps its prepared form
        Database::Impl::CachedStatement* cached = nullptr;
        // Only a statement that made up its whole text was cached, so the lookup makes sense only
        // at the start of the text.
        if (tail == utf8.constData()) {
            auto it = d->statements.find(sqlText);
            if (it != d->statements.end() && !it->second.busy) cached = &it->second;
        }
        // Normally one pass. A table whose columns changed needs another, and at most three are
        // added.
        for (int attempt = 0; retry; ++attempt) {
            retry = false;
            std::set<QString> names, writes;
            if (cached) {
                st = cached->st;
                next = tail + cached->consumed;
                names = cached->names;
                writes = cached->writes;
                // Marks the entry as taken: a callback running the same text prepares its own
                // statement, and clearStatements() leaves this one alone.
                cached->busy = true;
            } else {
                // Creating virtual tables fires the authorizer too, so names from registerTable()
                // may still be in these sets.
                d->reads.clear();
                d->writes.clear();
                if (sqlite3_prepare_v2(d->db, tail, int(endAll - tail), &st, &next) != SQLITE_OK) d->sqlFail(sqlText);
                if (!st) break;  // only blanks or comments left
                names = d->reads;
                names.insert(d->writes.begin(), d->writes.end());
                writes = d->writes;
                // The names written in the text are added to those the authorizer reported, so
                // that each quoted table is locked even if SQLite announced no read of it.
                for (const QString& n : quotedTables(QString::fromUtf8(tail, int(next - tail)))) names.insert(n.toLower());
                // Only a statement with nothing but blanks after it is cached, because the text is
                // the key and must stand for one statement.
                const bool whole = tail == utf8.constData() && QByteArray(next, int(endAll - next)).trimmed().isEmpty();
                if (whole && !d->statements.count(sqlText)) {
                    // A limit for texts that differ each time, such as those with values written
                    // into them; the cache is then emptied and fills anew.
                    if (d->statements.size() >= 64) d->clearStatements();
                    auto& e = d->statements[sqlText];
                    e = Database::Impl::CachedStatement{st, names, writes, int(next - tail), true};
                    cached = &e;
                }
            }
            // Before a repeated pass release() has already run, so this assignment throws away a
            // list of files and no lock.
            locks = Locked();
            for (const QString& n : names) {
                auto it = d->tableSlot.find(n);
                // Names without a slot are SQLite's own tables, which need no file lock.
                if (it != d->tableSlot.end()) locks.add(d->fileSlots[it->second], writes.count(n) > 0);
            }
            try {
                locks.take();
            } catch (...) {
                // The statement was not stepped yet but must still be handed back, or its entry
                // would stay busy. Locks obtained before the failure go with the destructor.
                d->done(st, cached);
                throw;
            }
            // another program rebuilt a table with other columns: name it again, prepare again
            for (const auto& [f, w] : locks.files()) {
                // Asked only under the lock, when no other program can change the columns any
                // more.
                if (f->layoutChanged() && attempt < 3) {
                    // Empties the locks but not the list of files, so f remains valid for the
                    // search below.
                    locks.release();
                    if (cached) {
                        // No longer busy, so clearStatements() finalizes the statement together
                        // with its entry; the pointer is cleared because that entry disappears.
                        cached->busy = false;
                        cached = nullptr;
                    } else {
                        sqlite3_finalize(st);
                    }
                    st = nullptr;
                    d->clearStatements();
                    for (size_t s = 0; s < d->fileSlots.size(); ++s)
                        if (d->fileSlots[s] == f) d->refreshLayout(s);
                    retry = true;
                    break;
                }
            }
        }
        if (!st) {
            tail = next ? next : endAll;
            continue;
        }
        const int nParams = sqlite3_bind_parameter_count(st);
        for (int i = 1; i <= nParams; ++i) {
            const int at = paramBase + i - 1;
            // Placeholders without a value become NULL; too many values are reported at the end.
            bindValue(st, i, at < params.size() ? params.at(at) : QVariant());
        }
        paramBase += nParams;
        const int ncol = sqlite3_column_count(st);
        QStringList cols;
        for (int c = 0; c < ncol; ++c) cols << QString::fromUtf8(sqlite3_column_name(st, c));
        // Set before the first step, so that a result without rows still has its columns.
        if (columnsOut && ncol > 0) *columnsOut = cols;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!onRow && !onStatementRow) continue;
            bool goOn = true;
            try {
                if (onStatementRow) {
                    goOn = (*onStatementRow)(st);
                } else {
                    QVariantList row;
                    row.reserve(ncol);
                    for (int c = 0; c < ncol; ++c) row << columnValue(st, c);
                    goOn = (*onRow)(cols, row);
                }
            } catch (...) {
                // The statement is reset before the exception unwinds to locks, so that it has let
                // go of its tables by the time they are unlocked.
                d->done(st, cached);
                throw;
            }
            if (!goOn) {
                // Ends the outer loop as well: after the receiver says stop, no further statement
                // is run.
                stopped = true;
                break;
            }
        }
        // SQLITE_ROW here means that the receiver stopped early, which is no error.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            // Copied at once, because the reset and the ROLLBACK below replace the connection's
            // message.
            QString msg = QString::fromUtf8(sqlite3_errmsg(d->db));
            d->done(st, cached);
            if (!sqlite3_get_autocommit(d->db)) {
                // a failed statement inside BEGIN ... COMMIT undoes the whole transaction
                sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
                msg += "\rTranzactia a fost anulata.";
            }
            // The locks go only after the rollback, which still works on the tables.
            locks.release();
            d->releaseHeld();
            if (msg.startsWith("Tabela") || msg.startsWith("Coloana")) throw StorageError(msg);
            throw StorageError(QString("Eroare in comanda SQL: %1\r%2").arg(msg, sqlText.trimmed().left(300)));
        }
        // sqlite3_changes() keeps the count of the last change, so a SELECT after an UPDATE of 5
        // rows would add those 5 a second time without this test.
        if (!sqlite3_stmt_readonly(st)) changes += sqlite3_changes(d->db);
        // Resetting also ends a statement that was stopped early, so its work on the tables is
        // over before the locks are looked at.
        d->done(st, cached);
        // Autocommit is on outside a transaction and again right after COMMIT or ROLLBACK, which
        // is when the locks kept since BEGIN are due. Otherwise this statement's locks join them.
        if (sqlite3_get_autocommit(d->db)) {
            locks.release();
            d->releaseHeld();
        } else {
            locks.keepIn(d->held);
        }
        tail = next;
    }
    if (params.size() > paramBase)
        throw StorageError(QString("Comanda SQL are %1 parametri, dar s-au dat %2.").arg(paramBase).arg(params.size()));
    return changes;
}

static int runDdl(Database* self, const QString& sql, const QString& path, bool ifExists, int kind, const QString& rest) {
    switch (Ddl::Kind(kind)) {
    case Ddl::Create: {
        // IF NOT EXISTS accepts the table as it stands, without comparing its columns with the
        // list.
        if (ifExists && Database::tableExists(path)) return 0;
        QString body = rest.trimmed();
        if (!body.startsWith('(') || !body.endsWith(')'))
            throw StorageError(QString("Tabela \"%1\": lista de coloane lipseste din CREATE TABLE.").arg(path));
        // Takes off the outer parentheses; those left belong to column types and are respected by
        // splitTop().
        body = body.mid(1, body.size() - 2);
        QList<ColumnDef> cols;
        for (const QString& c : splitTop(body)) cols << parseColumn(c, path);
        self->createTable(path, cols);
        return 0;
    }
    case Ddl::Drop:
        if (ifExists && !Database::tableExists(path)) return 0;
        self->dropTable(path);
        return 0;
    case Ddl::Alter: {
        QList<ColumnDef> adds;
        QStringList drops;
        // All items are parsed before the first change, so one that is not understood leaves the
        // table untouched.
        for (const QString& item : splitTop(rest)) {
            static const QRegularExpression addRe(R"RE(^ADD\s+(?:COLUMN\s+)?(.+)$)RE", QRegularExpression::CaseInsensitiveOption |
                                                                                        QRegularExpression::DotMatchesEverythingOption);
            static const QRegularExpression dropRe(R"RE(^DROP\s+(?:COLUMN\s+)?"?([A-Za-z_][A-Za-z0-9_]*)"?$)RE",
                                                   QRegularExpression::CaseInsensitiveOption);
            const QString it = item.simplified();
            if (auto m = addRe.match(it); m.hasMatch()) adds << parseColumn(m.captured(1), path);
            else if (auto m2 = dropRe.match(it); m2.hasMatch()) drops << m2.captured(1);
            else throw StorageError(QString("Tabela \"%1\": ALTER TABLE nu intelege \"%2\".").arg(path, item));
        }
        // New columns are added in a single rewrite, while each dropped column is a rewrite of its
        // own. Since adding comes first, one ALTER cannot drop a column and add another of the
        // same name.
        if (!adds.isEmpty()) self->addColumns(path, adds);
        for (const QString& c : drops) self->dropColumn(path, c);
        return 0;
    }
    default: break;
    }
    (void)sql;
    return 0;
}

void Database::createTable(const QString& path, const QList<ColumnDef>& columns) {
    if (tableExists(path))
        throw StorageError(QString("Tabela \"%1\" exista deja.").arg(QDir::toNativeSeparators(resolvePath(path))));
    // The connection may still hold a file of this name that has since vanished from disk; its
    // slot and names must go, or statements would go on using the old file.
    d->forgetFile(path);
    DbfFile::create(path, dbf::fieldsFrom(columns, path));
}

namespace {
std::vector<dbf::Field> currentFields(const std::shared_ptr<DbfFile>& f) {
    f->lockRead();
    // A copy, so that the callers can change the list and use it after the lock is gone.
    auto fields = f->fields();
    f->unlock();
    return fields;
}
}  // namespace

void Database::addColumns(const QString& path, const QList<ColumnDef>& columns) {
    auto file = d->fileFor(path);
    auto fields = currentFields(file);
    // For each column of the new layout, the index of the old column that fills it, or -1 for one
    // without a source. A table of three columns that gains one gets 0, 1, 2, -1.
    std::vector<int> source;
    for (size_t i = 0; i < fields.size(); ++i) source.push_back(int(i));
    const auto added = dbf::fieldsFrom(columns, path);
    for (const auto& f : added) {
        // The list grows with each accepted column, so a name given twice in the same call is
        // refused as well.
        for (const auto& old : fields)
            if (old.name.compare(f.name, Qt::CaseInsensitive) == 0)
                throw StorageError(QString("Tabela \"%1\" are deja coloana %2.").arg(file->path(), f.name));
        fields.push_back(f);
        source.push_back(-1);
    }
    file->restructure(fields, source);
    // The registered names still describe the old columns. Forgetting the file makes the next
    // statement open it and declare it anew.
    d->forgetFile(path);
}

void Database::dropColumn(const QString& path, const QString& column) {
    auto file = d->fileFor(path);
    const auto fields = currentFields(file);
    std::vector<dbf::Field> kept;
    // Keeps old positions: dropping B from A, B, C gives 0, 2.
    std::vector<int> source;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(column.trimmed(), Qt::CaseInsensitive) == 0) continue;
        kept.push_back(fields[i]);
        source.push_back(int(i));
    }
    // Nothing was left out, so no column has that name.
    if (kept.size() == fields.size())
        throw StorageError(QString("Tabela \"%1\" nu are coloana %2.").arg(file->path(), column));
    if (kept.empty()) throw StorageError(QString("Tabela \"%1\" trebuie sa pastreze cel putin o coloana.").arg(file->path()));
    file->restructure(kept, source);
    d->forgetFile(path);
}

void Database::widenColumn(const QString& path, const QString& column, int newWidth) {
    auto file = d->fileFor(path);
    auto fields = currentFields(file);
    std::vector<int> source;
    bool found = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        source.push_back(int(i));
        if (fields[i].name.compare(column, Qt::CaseInsensitive) == 0) {
            found = true;
            if (fields[i].type != 'C' && fields[i].type != 'N' && fields[i].type != 'F')
                throw StorageError(QString("Tabela \"%1\": coloana %2 nu poate fi largita.").arg(file->path(), column));
            // The widths allowed here are 1 to 254 for texts and 1 to 20 for numbers; dates and
            // logicals have a fixed width and are refused above.
            const int maxWidth = fields[i].type == 'C' ? 254 : 20;
            if (newWidth < 1 || newWidth > maxWidth)
                throw StorageError(QString("Tabela \"%1\": latimea %2 nu este permisa pentru coloana %3.")
                                       .arg(file->path())
                                       .arg(newWidth)
                                       .arg(column));
            fields[i].width = newWidth;
        }
    }
    if (!found) throw StorageError(QString("Tabela \"%1\" nu are coloana %2.").arg(file->path(), column));
    file->restructure(fields, source);
    d->forgetFile(path);
}

void Database::dropTable(const QString& path) {
    const QString real = resolvePath(path);
    // The names and the slot are given up before the file is removed, so that this connection's
    // table list does not keep it open.
    d->forgetFile(path);
    DbfFile::remove(real);
}

QList<ColumnDef> Database::columns(const QString& path) {
    auto file = d->fileFor(path);
    return dbf::columnsOf(file->header());
}

// Reads the distinct texts of a CHAR column directly from the records, without SQLite. No value is
// returned when the column is missing, is not CHAR or has more than 100000 different texts; the
// caller then has to use a query.
std::optional<QStringList> Database::distinctTexts(const QString& path, const QString& column) {
    auto file = d->fileFor(path);
    const int field = file->header().fieldIndex(column);
    if (field < 0 || file->fields()[size_t(field)].type != 'C') return std::nullopt;
    file->lockRead();
    // Unlocks on every way out, including the early return inside the loop and exceptions.
    const struct Unlock {
        DbfFile& f;
        ~Unlock() { f.unlock(); }
    } unlock{*file};
    if (file->hasStaged()) file->flushStaged();  // an earlier statement of this transaction
    const dbf::Field& f = file->fields()[size_t(field)];
    // Duplicates are removed on the raw bytes, so each different text is converted only once,
    // however many rows repeat it.
    std::set<std::string> raw;
    std::string bytes;
    const int64_t rows = file->rowCount();
    for (int64_t i = 0; i < rows; ++i) {
        // Asks for the record 256 rows ahead while the current one is handled; the test keeps the
        // request inside the table.
        if (i + 256 < rows) file->prefetch(i + 256, f.offset);
        const unsigned char* rec = file->record(i);
        if (DbfFile::isDeleted(rec)) continue;
        const unsigned char* p = rec + f.offset;
        bytes.assign(reinterpret_cast<const char*>(p), size_t(dbf::trimmedLength(p, f.width)));
        if (raw.insert(bytes).second && raw.size() > 100000)
            return std::nullopt;  // hardly a list to choose from: SQLite sorts it out
    }
    // A second set, because different bytes can give the same text: in a UTF-8 table invalid bytes
    // all become "?".
    std::set<std::string> utf8;
    for (const std::string& r : raw) {
        std::string u;
        dbf::appendText(file->textCode(), reinterpret_cast<const unsigned char*>(r.data()), r.size(), u);
        utf8.insert(std::move(u));
    }
    QStringList out;
    for (const std::string& u : utf8) {  // byte order of UTF-8, as SQLite orders texts
        const QString t = QString::fromUtf8(u.data(), qsizetype(u.size()));
        // Blank texts are left out, so the list can be empty without being missing.
        if (!t.trimmed().isEmpty()) out << t;
    }
    return out;
}

int Database::updateRows(const QString& path, const QStringList& columns, const QString& select,
                         const QVariantList& params, const std::function<void(const QVariantList& row)>& seen) {
    // This function commits on its own, which could not be undone by the ROLLBACK of a surrounding
    // transaction.
    if (!sqlite3_get_autocommit(d->db))
        throw StorageError(QString("Tabela \"%1\": scrierea directa a randurilor nu poate face parte dintr-o tranzactie.")
                               .arg(QDir::toNativeSeparators(path)));
    auto file = d->fileFor(path);  // the query names the same open file
    // Taken before the query runs and held until the commit, so that no other program changes the
    // rows between reading and writing them.
    file->lockWrite();
    const struct Unlock {
        DbfFile& f;
        ~Unlock() {
            try {
                f.unlock();  // rolls back what was not committed
            } catch (...) {
                // the journal left behind is rolled back by the next lock
            }
        }
    } unlock{*file};
    std::vector<int> fields;
    int width = 0;  // bytes of the chosen columns in one row
    for (const QString& c : columns) {
        const int i = file->header().fieldIndex(c);
        if (i < 0) throw StorageError(QString("Tabela \"%1\" nu are coloana %2.").arg(file->path(), c));
        fields.push_back(i);
        width += file->fields()[size_t(i)].width;
    }
    // The new bytes are made while the query runs and put in the rows once it is done: a
    // scan still reading the table never meets rows of this change.
    std::vector<int64_t> rows;
    // The encoded values of all rows, one after another. With columns 10 and 8 bytes wide, width
    // is 18 and the values of the third accepted row start at byte 36.
    std::string bytes;
    std::string field;
    const std::function<bool(sqlite3_stmt*)> take = [&](sqlite3_stmt* st) {
        const int given = sqlite3_column_count(st);
        // The query has to give the record number first and then one value for each column, in the
        // order of `columns`.
        if (given != int(columns.size()) + 1)
            throw StorageError(QString("Tabela \"%1\": interogarea da %2 coloane in loc de %3.")
                                   .arg(file->path())
                                   .arg(given)
                                   .arg(columns.size() + 1));
        // Record numbers count from 1. A NULL reads as 0, becomes -1 and is skipped below, as are
        // numbers past the end and deleted rows.
        const int64_t index = sqlite3_column_int64(st, 0) - 1;
        if (index < 0 || index >= file->rowCount() || DbfFile::isDeleted(file->record(index))) return true;
        rows.push_back(index);
        // Called for accepted rows only, and before they are written; a later failure still
        // abandons the whole change.
        if (seen) {
            QVariantList row;
            for (int c = 0; c < given; ++c) row << columnValue(st, c);
            seen(row);
        }
        for (size_t k = 0; k < fields.size(); ++k) {
            const dbf::Field& f = file->fields()[size_t(fields[k])];
            // Starts from blanks, so that no bytes of the previous value remain in the field.
            field.assign(size_t(f.width), ' ');
            QString why;
            // A value that does not fit its column throws here, while nothing has been staged, so
            // the table keeps all its old rows.
            if (!dbf::encodeField(f, sql::storedValue(sqlite3_column_value(st, int(k) + 1)),
                                  reinterpret_cast<unsigned char*>(field.data()), &why))
                throw StorageError(QString("Tabela \"%1\", coloana %2: %3.").arg(file->path(), f.name, why));
            bytes += field;
        }
        return true;
    };
    runStatements(d.get(), this, select, params, nullptr, nullptr, &take);
    // in the order of the rows: neighbours then go to the file in one write from the staged
    // bytes (a stable order, so that a row named twice keeps its last values)
    std::vector<size_t> order(rows.size());
    for (size_t r = 0; r < order.size(); ++r) order[r] = r;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rows[a] < rows[b]; });
    std::string rec;
    int written = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t r = order[k];
        // Counts rows and not values given: record numbers 5, 2, 5 are sorted to 2, 5, 5 and count
        // as 2.
        if (k == 0 || rows[r] != rows[order[k - 1]]) ++written;
        // The whole record is copied first, so the columns not chosen and the deletion mark stay
        // as they are.
        rec.assign(reinterpret_cast<const char*>(file->record(rows[r])), file->header().recordLength);
        // r is the position in query order, in which the values were stored, and not the position
        // after sorting.
        const char* from = bytes.data() + r * size_t(width);
        for (int i : fields) {
            const dbf::Field& f = file->fields()[size_t(i)];
            std::memcpy(rec.data() + f.offset, from, size_t(f.width));
            from += f.width;
        }
        file->stageReplace(rows[r], reinterpret_cast<const unsigned char*>(rec.data()));
    }
    // Everything staged is applied here; an exception before this point leaves it to the guard's
    // unlock() to discard.
    file->commit();
    return written;
}

bool Database::packTable(const QString& path) {
    auto file = d->fileFor(path);
    return file->pack();
}

// Detaches the dBase index file of a table. A table that cannot be opened for writing is left
// alone without an error.
void Database::dropProductionIndex(const QString& path) {
    const QString real = resolvePath(path);
    QFile f(real);
    if (!f.open(QIODevice::ReadWrite)) return;
    // Byte 28 of the header tells dBase programs that an .mdx belongs to the table. It is cleared
    // before the index is deleted, so the header does not ask for a file that is already gone.
    if (f.size() >= 32 && f.seek(28)) {
        const char zero = 0;
        f.write(&zero, 1);
    }
    f.close();
    const QFileInfo fi(real);
    const QDir dir = fi.dir();
    // The folder is searched without regard to case, so LOG.MDX beside Log.dbf is found even where
    // file names are case-sensitive.
    for (const QString& e : dir.entryList(QDir::Files))
        if (e.compare(fi.completeBaseName() + ".mdx", Qt::CaseInsensitive) == 0) QFile::remove(dir.filePath(e));
}

QStringList Database::problems(const QString& path) {
    auto file = d->fileFor(path);
    file->lockRead();
    file->unlock();
    return file->problems();
}

void Database::reset() {
    std::vector<QString> keys;
    for (const auto& [k, s] : d->tableSlot) keys.push_back(k);
    // Names are dropped while the slots still exist, since the virtual tables refer to them;
    // unregister() also clears the cached statements. After this, slot numbers start again from 0.
    for (const auto& k : keys) d->unregister(k);
    d->fileSlots.clear();
    d->slotOfPath.clear();
}

}  // namespace focuvia
