// The "dbf" virtual-table module (see DbfModule.h).
#include "storage/sql/DbfModule.h"

#include "storage/dbf/DbfText.h"
#include "storage/dbf/StorageError.h"

#include <cmath>
#include <memory>
#include <cstring>
#include <string>

namespace focuvia::sql {
namespace {

using dbf::DbfFile;
using dbf::Field;

struct DbfVtab {
    sqlite3_vtab base;                 // must come first
    std::shared_ptr<DbfFile> file;     // the table file
};

enum FilterKind { NoFilter, MatchNone, NumberEq, BytesEq, RowidEq };

struct DbfCursor {
    sqlite3_vtab_cursor base;  // must come first
    DbfVtab* tab = nullptr;
    int64_t index = -1;        // current record, 0-based
    int64_t end = 0;           // records visible to this scan
    bool ownsLock = false;     // the scan locked the file itself
    FilterKind kind = NoFilter;
    int field = -1;            // filtered field
    bool keyIsInt = false;
    int64_t keyInt = 0;
    double keyReal = 0;
    std::string keyBytes;      // BytesEq: the bytes the field must start with
    bool padRest = false;      // BytesEq on text: the rest of the field is blanks or NULs
    std::string scratch;       // UTF-8 of a text with letters beyond ASCII
    // with a lookup of the filtered field: the rows it proposes, each still compared
    bool useLookup = false;
    int filters = 0;           // times this cursor was filtered (a join probes it again and again)
    // a lookup of this cursor's own, for probes the table's lookups cannot serve (changes of
    // this transaction not committed yet): built from the rows as they stand
    std::unique_ptr<dbf::ColumnLookup> ownLookup;
    int64_t ownLookupRows = -1;
    std::vector<uint32_t> candidates;
    size_t candidatePos = 0;
    // filtered scans go block by block: the field bytes of kBlock records are gathered
    // first (loads that do not wait for each other), then tested
    static constexpr int kBlock = 64;
    int64_t gathered = 0;              // next record to gather
    int64_t hits[kBlock];              // matching records of the current block
    int hitCount = 0, hitPos = 0;
    // whole-number key of a field up to 16 bytes, as two little-endian words
    bool swar = false;
    uint64_t key0 = 0, key1 = 0, mask1 = 0;
    unsigned char keyLast = 0;
    unsigned char block[kBlock][32];   // deletion byte + field bytes (width <= 31)
};

int setError(sqlite3_vtab* vt, const QString& message) {
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

const char* affinity(const Field& f) {
    switch (f.type) {
    case 'N': return f.decimals > 0 ? "REAL" : "INTEGER";
    case 'F': case 'B': case 'Y': return "REAL";
    case 'L': case 'I': return "INTEGER";
    default: return "TEXT";
    }
}

int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
    auto* fileSlots = static_cast<FileSlots*>(aux);
    const long slot = argc > 3 ? std::strtol(argv[3], nullptr, 10) : -1;
    if (slot < 0 || size_t(slot) >= fileSlots->size() || !(*fileSlots)[size_t(slot)]) {
        *err = sqlite3_mprintf("dbf: tabela necunoscuta");
        return SQLITE_ERROR;
    }
    auto file = (*fileSlots)[size_t(slot)];
    std::string schema = "CREATE TABLE x(";
    const auto& fields = file->fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) schema += ", ";
        schema += "\"" + fields[i].name.toStdString() + "\" " + affinity(fields[i]);
    }
    schema += ")";
    const int rc = sqlite3_declare_vtab(db, schema.c_str());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("dbf: coloanele tabelei \"%s\" nu pot fi declarate", file->path().toUtf8().constData());
        return rc;
    }
    auto* vt = new DbfVtab();
    std::memset(&vt->base, 0, sizeof vt->base);
    vt->file = std::move(file);
    *out = &vt->base;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab* vt) {
    delete reinterpret_cast<DbfVtab*>(vt);
    return SQLITE_OK;
}

bool pushable(const Field& f) { return f.type == 'N' || f.type == 'F' || f.type == 'C' || f.type == 'D'; }

// What SQLite is told a filter `column = value` costs: through a lookup this process holds,
// the rows it proposes for a value; else a scan that reads every row and hands few on.
double equalityCost(const DbfFile& file, int field, double rows) {
    if (file.rowCount() >= DbfFile::kLookupMinRows) {
        const double perKey = file.lookupRowsPerKey(field);
        if (perKey >= 0) return perKey + 2;
    }
    return rows / 4;
}

int xBestIndex(sqlite3_vtab* vt, sqlite3_index_info* info) {
    auto* tab = reinterpret_cast<DbfVtab*>(vt);
    const auto& fields = tab->file->fields();
    const double rows = double(std::max<int64_t>(tab->file->rowCount(), 1)) + 10;
    int chosen = -1;
    double chosenCost = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
        if (c.iColumn == -1) {
            chosen = i;
            break;
        }
        if (c.iColumn < 0 || size_t(c.iColumn) >= fields.size() || !pushable(fields[size_t(c.iColumn)])) continue;
        const char* coll = sqlite3_vtab_collation(info, i);
        if (coll && sqlite3_stricmp(coll, "BINARY") != 0) continue;
        // of several equalities the cheapest one filters; SQLite tests the others
        const double cost = equalityCost(*tab->file, c.iColumn, rows);
        if (chosen < 0 || cost < chosenCost) {
            chosen = i;
            chosenCost = cost;
        }
    }
    if (chosen < 0) {
        info->idxNum = 0;
        info->estimatedCost = rows;
        info->estimatedRows = sqlite3_int64(rows);
        return SQLITE_OK;
    }
    const int col = info->aConstraint[chosen].iColumn;
    info->aConstraintUsage[chosen].argvIndex = 1;
    // Numbers and dates are compared here exactly as SQLite compares the values the
    // columns give it, so SQLite need not compare them again. Texts are checked again: a
    // letter that Windows-1250 lacks is stored as its nearest one, which matches here.
    const char type = col >= 0 ? fields[size_t(col)].type : 'C';
    info->aConstraintUsage[chosen].omit = (type == 'N' || type == 'F' || type == 'D') ? 1 : 0;
    if (col == -1) {
        info->idxNum = -1;
        info->estimatedCost = 1;
        info->estimatedRows = 1;
        info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
    } else {
        info->idxNum = col + 1;
        info->estimatedCost = chosenCost;
        // a scan still reads every row, but hands few to SQLite
        const double perKey = tab->file->rowCount() >= DbfFile::kLookupMinRows ? tab->file->lookupRowsPerKey(col) : -1;
        info->estimatedRows = sqlite3_int64(perKey >= 0 ? perKey + 1 : rows / 50 + 1);
    }
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab* vt, sqlite3_vtab_cursor** out) {
    auto* c = new DbfCursor();
    std::memset(&c->base, 0, sizeof c->base);
    c->tab = reinterpret_cast<DbfVtab*>(vt);
    *out = &c->base;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* cur) {
    auto* c = reinterpret_cast<DbfCursor*>(cur);
    if (c->ownsLock) c->tab->file->unlock();
    delete c;
    return SQLITE_OK;
}

// Field-sized comparisons without a branch per byte (the scan is bound by memory, and
// mispredicted branches stall the loads that are in flight).
inline bool sameBytes(const unsigned char* a, const char* b, size_t n) {
    unsigned diff = 0;
    for (size_t i = 0; i < n; ++i) diff |= unsigned(a[i] ^ static_cast<unsigned char>(b[i]));
    return diff == 0;
}

// True when a whole-number field surely differs from the key written the same way: the
// last digits differ and nothing (a point, a comma, an exponent) can make the last digit
// anything but the units.
inline bool surelyOtherInteger(const unsigned char* p, const std::string& key, int width) {
    const unsigned char last = p[width - 1];
    if (last < '0' || last > '9' || last == static_cast<unsigned char>(key[size_t(width - 1)])) return false;
    unsigned odd = 0;
    for (int i = 0; i < width; ++i) {
        const unsigned char ch = p[i] | 0x20;  // folds 'E' onto 'e'
        odd |= unsigned(ch == '.' || ch == ',' || ch == 'e');
    }
    return odd == 0;
}

// A whole number and a real are equal only when the real is exactly that whole number.
inline bool sameNumber(int64_t i, double r) {
    return r >= -9223372036854775808.0 && r < 9223372036854775808.0 && r == double(int64_t(r)) && int64_t(r) == i;
}

// `rec` is the bytes of the filtered field.
bool matches(const DbfCursor* c, const unsigned char* rec) {
    switch (c->kind) {
    case NoFilter: return true;
    case MatchNone: return false;
    case RowidEq: return true;
    case BytesEq: {
        const Field& f = c->tab->file->fields()[size_t(c->field)];
        const unsigned char* p = rec;
        const size_t n = c->keyBytes.size();
        if (!sameBytes(p, c->keyBytes.data(), n)) return false;
        if (c->padRest)
            for (int k = int(n); k < f.width; ++k)
                if (p[k] != ' ' && p[k] != 0) return false;
        return true;
    }
    case NumberEq: {
        const Field& f = c->tab->file->fields()[size_t(c->field)];
        const unsigned char* p = rec;
        // fast path: the bytes we would write ourselves for the key
        if (!c->keyBytes.empty()) {
            if (sameBytes(p, c->keyBytes.data(), size_t(f.width))) return true;
            if (c->keyIsInt && f.decimals == 0 && surelyOtherInteger(p, c->keyBytes, f.width)) return false;
        }
        int64_t i = 0;
        double d = 0;
        bool isInt = false;
        if (!dbf::parseNumber(p, f.width, &i, &d, &isInt)) return false;
        // SQLite's comparison of the value xColumn gives (a whole number for a whole
        // field without decimals, else a real) with the key
        if (isInt && f.decimals == 0) return c->keyIsInt ? i == c->keyInt : sameNumber(i, c->keyReal);
        const double v = isInt ? double(i) : d;
        return c->keyIsInt ? sameNumber(c->keyInt, v) : v == c->keyReal;
    }
    }
    return true;
}

inline uint64_t load64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
// A byte of x equal to b (the classic "has zero byte" test on x ^ b).
inline uint64_t hasByte(uint64_t x, unsigned char b) {
    const uint64_t y = x ^ (0x0101010101010101ull * b);
    return (y - 0x0101010101010101ull) & ~y & 0x8080808080808080ull;
}

// matches() for a whole-number key on a field of 9..16 bytes, without a loop; the field
// bytes may be followed by others (the gathered copy holds 31).
inline int quickInteger(const DbfCursor* c, const unsigned char* p, int width) {
    const uint64_t w0 = load64(p), w1 = load64(p + 8) & c->mask1;
    if (((w0 ^ c->key0) | (w1 ^ c->key1)) == 0) return 1;
    const unsigned char last = p[width - 1];
    if (last >= '0' && last <= '9' && last != c->keyLast) {
        const uint64_t f0 = w0 | 0x2020202020202020ull, f1 = (w1 | 0x2020202020202020ull) & c->mask1;
        const uint64_t odd = hasByte(f0, '.') | hasByte(f0, ',') | hasByte(f0, 'e') |
                             ((hasByte(f1, '.') | hasByte(f1, ',') | hasByte(f1, 'e')) & c->mask1);
        if (odd == 0) return 0;
    }
    return -1;  // undecided: parse
}

bool blockScan(const DbfCursor* c) {
    return (c->kind == NumberEq || c->kind == BytesEq) && c->tab->file->fields()[size_t(c->field)].width < 32;
}

// Gathers and tests blocks until one has matches or the records end.
void nextBlock(DbfCursor* c) {
    DbfFile& f = *c->tab->file;
    const Field& fd = f.fields()[size_t(c->field)];
    const int width = fd.width, offset = fd.offset;
    const int64_t end = c->end;
    c->hitCount = c->hitPos = 0;
    while (c->hitCount == 0 && c->gathered < end) {
        const int64_t first = c->gathered;
        const int n = int(std::min<int64_t>(DbfCursor::kBlock, end - first));
        const unsigned char* rec = f.record(first);
        const unsigned char* last = f.record(first + n - 1);
        const int64_t stride = n > 1 ? (last - rec) / (n - 1) : 0;
        const int64_t rl = f.header().recordLength;
        const bool wide = offset + 32 <= rl;  // a fixed 32-byte copy stays inside the record
        if (n > 1 && (stride != rl || rec + stride * (n - 1) != last)) {  // not mapped: one by one
            for (int j = 0; j < n; ++j) {
                const unsigned char* r = f.record(first + j);
                c->block[j][0] = r[0];
                std::memcpy(&c->block[j][1], r + offset, size_t(width));
            }
        } else {
            for (int j = 0; j < n; ++j) {
                if (first + j + 256 < end) f.prefetch(first + j + 256, offset);
                const unsigned char* r = rec + rl * j;
                c->block[j][0] = r[0];
                if (wide) std::memcpy(&c->block[j][1], r + offset, 31);
                else std::memcpy(&c->block[j][1], r + offset, size_t(width));
            }
        }
        if (c->swar) {
            for (int j = 0; j < n; ++j) {
                if (c->block[j][0] == '*') continue;
                const int q = quickInteger(c, c->block[j] + 1, width);
                if (q == 1 || (q < 0 && matches(c, c->block[j] + 1))) c->hits[c->hitCount++] = c->gathered + j;
            }
        } else {
            for (int j = 0; j < n; ++j)
                if (c->block[j][0] != '*' && matches(c, c->block[j] + 1)) c->hits[c->hitCount++] = c->gathered + j;
        }
        c->gathered += n;
    }
}

int advance(DbfCursor* c) {
    if (c->useLookup) {
        DbfFile& f = *c->tab->file;
        const int fieldAt = f.fields()[size_t(c->field)].offset;
        const size_t n = c->candidates.size();
        while (c->candidatePos < n) {
            const int64_t row = c->candidates[c->candidatePos];
            if (c->candidatePos + 32 < n && int64_t(c->candidates[c->candidatePos + 32]) < c->end)
                f.prefetch(c->candidates[c->candidatePos + 32], fieldAt);
            ++c->candidatePos;
            if (row >= c->end) continue;
            const unsigned char* rec = f.record(row);
            if (DbfFile::isDeleted(rec) || !matches(c, rec + fieldAt)) continue;
            c->index = row;
            return SQLITE_OK;
        }
        c->index = c->end;
        return SQLITE_OK;
    }
    if (blockScan(c)) {
        if (c->hitPos >= c->hitCount) nextBlock(c);
        c->index = c->hitPos < c->hitCount ? c->hits[c->hitPos++] : c->end;
        return SQLITE_OK;
    }
    DbfFile& f = *c->tab->file;
    constexpr int64_t kAhead = 256;  // records fetched ahead of the scan
    const int fieldAt = c->field >= 0 && c->kind != NoFilter ? f.fields()[size_t(c->field)].offset : 0;
    while (++c->index < c->end) {
        if (c->index + kAhead < c->end) f.prefetch(c->index + kAhead, fieldAt);
        const unsigned char* rec = f.record(c->index);
        if (DbfFile::isDeleted(rec)) continue;
        if (c->kind == NoFilter || matches(c, rec + fieldAt)) return SQLITE_OK;
    }
    return SQLITE_OK;
}

int xFilter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<DbfCursor*>(cur);
    DbfFile& file = *c->tab->file;
    try {
        if (!file.locked() && !c->ownsLock) {
            file.lockRead();
            c->ownsLock = true;
        }
    } catch (const StorageError& e) {
        return setError(cur->pVtab, e.message());
    }
    try {
        if (file.hasStaged()) file.flushStaged();  // an earlier statement of this transaction
    } catch (const StorageError& e) {
        return setError(cur->pVtab, e.message());
    }
    c->end = file.rowCount();
    c->kind = NoFilter;
    c->keyBytes.clear();
    if (idxNum == -1 && argc == 1) {
        const int t = sqlite3_value_numeric_type(argv[0]);
        if (t != SQLITE_INTEGER) {
            c->index = c->end;
            return SQLITE_OK;
        }
        const int64_t r = sqlite3_value_int64(argv[0]);
        if (r < 1 || r > c->end || DbfFile::isDeleted(file.record(r - 1))) {
            c->index = c->end;
        } else {
            c->index = r - 1;
            c->end = r;
            c->kind = RowidEq;
        }
        return SQLITE_OK;
    }
    if (idxNum > 0 && argc == 1) {
        c->field = idxNum - 1;
        const Field& f = file.fields()[size_t(c->field)];
        sqlite3_value* v = argv[0];
        const int type = sqlite3_value_type(v);
        if (type == SQLITE_NULL) {
            c->kind = MatchNone;
        } else if (f.type == 'N' || f.type == 'F') {
            c->kind = MatchNone;  // a text that is no number, or a blob, equals no number
            int numeric = type;
            if (type == SQLITE_TEXT) numeric = sqlite3_value_numeric_type(v);
            if (numeric == SQLITE_INTEGER || numeric == SQLITE_FLOAT) {
                c->kind = NumberEq;
                c->keyIsInt = numeric == SQLITE_INTEGER;
                c->keyInt = sqlite3_value_int64(v);
                c->keyReal = sqlite3_value_double(v);
                if (c->keyIsInt) c->keyReal = double(c->keyInt);
                std::string bytes(size_t(f.width), ' ');
                const dbf::Value key = c->keyIsInt ? dbf::Value::ofInt(c->keyInt) : dbf::Value::ofReal(c->keyReal);
                if (std::fabs(c->keyReal) < 9007199254740992.0 &&
                    dbf::encodeField(f, key, reinterpret_cast<unsigned char*>(bytes.data()), nullptr) &&
                    (c->keyIsInt || f.decimals > 0)) {
                    // the written form is exact only when no rounding happened
                    int64_t ri = 0;
                    double rd = 0;
                    bool isInt = false;
                    if (dbf::parseNumber(reinterpret_cast<const unsigned char*>(bytes.data()), f.width, &ri, &rd, &isInt) &&
                        rd == c->keyReal)
                        c->keyBytes = bytes;
                }
            }
        } else if (type == SQLITE_TEXT) {
            const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
            const int n = sqlite3_value_bytes(v);
            if (f.type == 'C' && file.textCode() != dbf::TextCode::Cp1250) {
                c->kind = NoFilter;  // texts of another code page: every row, SQLite compares
            } else if (f.type == 'C') {
                std::string enc = dbf::utf8To1250(t, size_t(n));
                if (int(enc.size()) > f.width || (!enc.empty() && enc.back() == ' ')) {
                    c->kind = MatchNone;
                } else {
                    c->keyBytes = enc;
                    c->padRest = true;
                    c->kind = BytesEq;
                }
            } else if (f.type == 'D') {
                char raw[9];
                // the column gives dates as "YYYY-MM-DD": no other text equals one
                if (n == 10 && t[4] == '-' && t[7] == '-' && dbf::dateToStorage(std::string(t, size_t(n)), raw)) {
                    c->keyBytes.assign(raw, 8);
                    c->padRest = false;
                    c->kind = BytesEq;
                } else {
                    c->kind = MatchNone;
                }
            }
        } else if (f.type == 'D') {
            c->kind = MatchNone;  // a number or a blob equals no date text
        }
    }
    c->swar = false;
    if (c->kind == NumberEq && c->keyIsInt && c->keyBytes.size() >= 9 && c->keyBytes.size() <= 16 &&
        file.fields()[size_t(c->field)].decimals == 0 && file.fields()[size_t(c->field)].offset + 32 <= file.header().recordLength) {
        unsigned char k[16] = {};
        std::memcpy(k, c->keyBytes.data(), c->keyBytes.size());
        const int w = int(c->keyBytes.size());
        c->key0 = load64(k);
        c->mask1 = w >= 16 ? ~0ull : ((1ull << (8 * (w - 8))) - 1);
        c->key1 = load64(k + 8) & c->mask1;
        c->keyLast = k[w - 1];
        c->swar = true;
    }
    c->index = c->kind == MatchNone ? c->end : -1;
    if (c->kind == MatchNone) return SQLITE_OK;
    c->useLookup = false;
    if (c->kind == NumberEq || c->kind == BytesEq) {
        const Field& f = file.fields()[size_t(c->field)];
        // the lookup's key of the value looked for, when it covers every row that matches
        bool keyed = false;
        uint64_t key = 0;
        if (c->kind == NumberEq) {
            key = dbf::numberKey(c->keyIsInt ? double(c->keyInt) : c->keyReal);
            keyed = true;
        } else if (f.type == 'C' && c->padRest && (c->keyBytes.empty() || c->keyBytes.back() != 0)) {
            key = dbf::bytesKey(reinterpret_cast<const unsigned char*>(c->keyBytes.data()), c->keyBytes.size());
            keyed = true;
        } else if (f.type == 'D' && f.width == 8 && c->keyBytes.size() == 8) {
            key = dbf::bytesKey(reinterpret_cast<const unsigned char*>(c->keyBytes.data()), 8);
            keyed = true;
        }
        const dbf::ColumnLookup* lookup = nullptr;
        if (keyed) {
            // A cursor filtered again is the inner side of a join: the column's lookup is
            // built at once rather than the file read once for every probe.
            const bool probed = ++c->filters >= 2;
            try {
                lookup = file.lookup(c->field, probed);
                if (!lookup && probed && file.rowCount() >= 64) {
                    if (!c->ownLookup || c->ownLookup->field() != c->field || c->ownLookupRows != file.rowCount()) {
                        c->ownLookup = std::make_unique<dbf::ColumnLookup>(file, c->field);
                        c->ownLookupRows = file.rowCount();
                    }
                    lookup = c->ownLookup.get();
                }
            } catch (const std::bad_alloc&) {
                lookup = nullptr;  // not enough memory for it: the scan reads every row
            }
        }
        if (lookup) {
            lookup->candidates(key, c->candidates);
            c->candidatePos = 0;
            c->useLookup = true;
        }
    }
    c->gathered = 0;
    c->hitCount = c->hitPos = 0;
    return advance(c);
}

int xNext(sqlite3_vtab_cursor* cur) {
    auto* c = reinterpret_cast<DbfCursor*>(cur);
    if (c->kind == RowidEq) {
        c->index = c->end;
        return SQLITE_OK;
    }
    return advance(c);
}

int xEof(sqlite3_vtab_cursor* cur) {
    auto* c = reinterpret_cast<DbfCursor*>(cur);
    return c->index >= c->end;
}

void resultText(sqlite3_context* ctx, const unsigned char* p, int n, std::string& scratch, dbf::TextCode code) {
    int k = 0;
    while (k < n && p[k] < 0x80) ++k;
    if (k == n) {
        sqlite3_result_text(ctx, reinterpret_cast<const char*>(p), n, SQLITE_TRANSIENT);
        return;
    }
    scratch.clear();
    dbf::appendText(code, p, size_t(n), scratch);
    sqlite3_result_text(ctx, scratch.data(), int(scratch.size()), SQLITE_TRANSIENT);
}

int xColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
    auto* c = reinterpret_cast<DbfCursor*>(cur);
    if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK;  // an UPDATE keeps this column's bytes
    DbfFile& file = *c->tab->file;
    const Field& f = file.fields()[size_t(col)];
    const unsigned char* rec = file.record(c->index);
    const unsigned char* p = rec + f.offset;
    // a damaged header can make a binary field shorter than its type: it reads as NULL
    const int binaryWidth = f.type == 'I' ? 4 : (f.type == 'B' || f.type == 'Y') ? 8 : 0;
    if (f.width < binaryWidth) return SQLITE_OK;
    switch (f.type) {
    case 'C':
        resultText(ctx, p, dbf::trimmedLength(p, f.width), c->scratch, file.textCode());
        break;
    case 'N':
    case 'F': {
        int64_t i = 0;
        double d = 0;
        bool isInt = false;
        if (!dbf::parseNumber(p, f.width, &i, &d, &isInt)) break;  // NULL
        if (isInt && f.decimals == 0) sqlite3_result_int64(ctx, i);
        else sqlite3_result_double(ctx, d);
        break;
    }
    case 'D': {
        char iso[10];
        if (dbf::parseDate(p, iso)) sqlite3_result_text(ctx, iso, 10, SQLITE_TRANSIENT);
        break;
    }
    case 'L': {
        const int b = dbf::parseLogical(p[0]);
        if (b >= 0) sqlite3_result_int(ctx, b);
        break;
    }
    case 'M': {
        c->scratch = file.memoText(f, rec);
        sqlite3_result_text(ctx, c->scratch.data(), int(c->scratch.size()), SQLITE_TRANSIENT);
        break;
    }
    case 'I': {
        int32_t v;
        std::memcpy(&v, p, 4);
        sqlite3_result_int64(ctx, v);
        break;
    }
    case 'B': {
        double v;
        std::memcpy(&v, p, 8);
        sqlite3_result_double(ctx, v);
        break;
    }
    case 'Y': {
        int64_t v;
        std::memcpy(&v, p, 8);
        sqlite3_result_double(ctx, double(v) / 10000.0);
        break;
    }
    default:
        resultText(ctx, p, dbf::trimmedLength(p, f.width), c->scratch, file.textCode());
    }
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
    *rowid = reinterpret_cast<DbfCursor*>(cur)->index + 1;
    return SQLITE_OK;
}


int xUpdate(sqlite3_vtab* vt, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
    auto* tab = reinterpret_cast<DbfVtab*>(vt);
    DbfFile& file = *tab->file;
    try {
        if (!file.writeLocked()) file.lockWrite();  // never expected: the Database locks first
        if (argc == 1) {
            const int64_t r = sqlite3_value_int64(argv[0]);
            if (r >= 1 && r <= file.rowCount()) file.stageDelete(r - 1);
            return SQLITE_OK;
        }
        const bool insert = sqlite3_value_type(argv[0]) == SQLITE_NULL;
        int64_t old = -1;
        if (!insert) {
            old = sqlite3_value_int64(argv[0]);
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL && sqlite3_value_int64(argv[1]) != old)
                return setError(vt, QString("Tabela \"%1\": numarul inregistrarii nu poate fi schimbat.").arg(file.path()));
            if (old < 1 || old > file.rowCount()) return SQLITE_OK;
        }
        const auto& fields = file.fields();
        std::string rec(file.header().recordLength, ' ');
        auto* out = reinterpret_cast<unsigned char*>(rec.data());
        const unsigned char* before = insert ? nullptr : file.record(old - 1);
        if (before) std::memcpy(out, before, rec.size());
        else out[0] = ' ';
        for (size_t i = 0; i < fields.size(); ++i) {
            sqlite3_value* v = argv[2 + i];
            if (before && sqlite3_value_nochange(v)) continue;
            QString why;
            if (!dbf::encodeField(fields[i], storedValue(v), out + fields[i].offset, &why))
                return setError(vt, QString("Tabela \"%1\", coloana %2: %3.").arg(file.path(), fields[i].name, why));
        }
        if (insert) *rowid = file.stageAppend(out) + 1;
        else file.stageReplace(old - 1, out);
    } catch (const StorageError& e) {
        return setError(vt, e.message());
    }
    return SQLITE_OK;
}

int xBegin(sqlite3_vtab*) { return SQLITE_OK; }

int xSync(sqlite3_vtab* vt) {
    auto* tab = reinterpret_cast<DbfVtab*>(vt);
    try {
        tab->file->commit();
    } catch (const StorageError& e) {
        return setError(vt, e.message());
    }
    return SQLITE_OK;
}

int xCommit(sqlite3_vtab*) { return SQLITE_OK; }

int xRollback(sqlite3_vtab* vt) {
    auto* tab = reinterpret_cast<DbfVtab*>(vt);
    try {
        tab->file->rollback();
    } catch (const StorageError& e) {
        return setError(vt, e.message());
    }
    return SQLITE_OK;
}

sqlite3_module kModule = {
    1,            // iVersion
    xConnect,     // xCreate: a temp table of this module is only ever connected
    xConnect,     // xConnect
    xBestIndex,   // xBestIndex
    xDisconnect,  // xDisconnect
    xDisconnect,  // xDestroy: dropping the SQL table leaves the file alone
    xOpen,        // xOpen
    xClose,       // xClose
    xFilter,      // xFilter
    xNext,        // xNext
    xEof,         // xEof
    xColumn,      // xColumn
    xRowid,       // xRowid
    xUpdate,      // xUpdate
    xBegin,       // xBegin
    xSync,        // xSync
    xCommit,      // xCommit
    xRollback,    // xRollback
    nullptr,      // xFindFunction
    nullptr,      // xRename
    nullptr,      // xSavepoint
    nullptr,      // xRelease
    nullptr,      // xRollbackTo
    nullptr,      // xShadowName
};

}  // namespace

int registerDbfModule(sqlite3* db, FileSlots* fileSlots) {
    return sqlite3_create_module_v2(db, "dbf", &kModule, fileSlots, nullptr);
}

dbf::Value storedValue(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return dbf::Value::ofInt(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return dbf::Value::ofReal(sqlite3_value_double(v));
    case SQLITE_NULL: return dbf::Value::null();
    default: {
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return dbf::Value::ofText(std::string(t ? t : "", size_t(sqlite3_value_bytes(v))));
    }
    }
}

}  // namespace focuvia::sql
