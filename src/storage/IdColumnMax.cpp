// The largest identifier of a table's column, kept between takes of its counter.
//
// What is known of a table: the file (device, inode), its size, its change times and
// the change mark in its header, with the rows read and the largest value among them.
// When the file is exactly as it was, nothing is read. When it only grew or changed once
// since (the usual case: one save of this program or another workstation appended a row),
// only the appended rows and the rows that change rewrote are read. Anything else reads
// the column again, which is cheap for the small tables and rare for the large ones.
#include "storage/Counters.h"

#include "core/Platform.h"
#include "storage/dbf/DbfFile.h"
#include "storage/sql/Database.h"

#include <QFileInfo>
#include <map>
#include <mutex>
#include <optional>

namespace focuvia {
namespace {

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct Seen {
    platform::File::Stamp stamp;
    uint32_t mark = 0;
    bool operator==(const Seen&) const = default;
};

struct Known {
    Seen seen;
    int64_t rows = 0;  // rows read (deleted ones included: their values were handed out)
    qint64 max = 0;
    QString column;
};

std::mutex& knownLock() {
    static std::mutex m;
    return m;
}
std::map<QString, Known>& known() {
    static std::map<QString, Known> all;
    return all;
}

bool seenNow(const QString& path, Seen* s) {
    platform::File f;
    if (!f.open(path, platform::File::ReadOnly)) return false;
    s->stamp = f.stamp();
    if (!dbf::DbfFile::timesTrusted()) s->stamp.modifiedNs = s->stamp.changedNs = 0;  // tests: a coarse share
    unsigned char h[4];
    if (f.readAt(dbf::DbfFile::kChangeMarkAt, h, 4) != 4) return false;
    s->mark = le32(h);
    return true;
}

qint64 wholeAt(const unsigned char* rec, const dbf::Field& f) {
    int64_t i = 0;
    double d = 0;
    bool isInt = false;
    if (!dbf::parseNumber(rec + f.offset, f.width, &i, &d, &isInt) || !isInt) return 0;
    return i;
}

Seen seenOf(const dbf::DbfFile& file) {
    Seen s{file.stampSeen(), file.changeMark()};
    if (!dbf::DbfFile::timesTrusted()) s.stamp.modifiedNs = s.stamp.changedNs = 0;
    return s;
}

// A change this process committed: what is known of the table as it stood just before is
// brought forward by the rows the change wrote, so the next take reads nothing (or only
// what another workstation changed since).
void noteCommit(dbf::DbfFile& file, uint32_t markBefore, const std::vector<int64_t>* written) {
    std::lock_guard<std::mutex> guard(knownLock());
    const Seen now = seenOf(file);
    for (auto it = known().begin(); it != known().end();) {
        Known& k = it->second;
        if (k.seen.stamp.device != now.stamp.device || k.seen.stamp.inode != now.stamp.inode) {
            ++it;
            continue;
        }
        const int field = file.header().fieldIndex(k.column);
        if (!written || field < 0 || k.seen.mark != markBefore || file.rowCount() < k.rows) {
            it = known().erase(it);  // read again at the next take
            continue;
        }
        const dbf::Field& f = file.fields()[size_t(field)];
        for (int64_t r : *written)
            if (r < file.rowCount()) k.max = std::max(k.max, wholeAt(file.record(r), f));
        k.rows = file.rowCount();
        k.seen = now;
        ++it;
    }
}

const bool kObserving = [] {
    dbf::DbfFile::commitObserver() = &noteCommit;
    return true;
}();

}  // namespace

qint64 TableColumnMax(const QString& tablePathIn, const QString& column) {
    const QString path = Database::resolvePath(tablePathIn);
    if (!QFileInfo::exists(path)) return 0;
    const QString key = QFileInfo(path).absoluteFilePath() + "|" + column.toUpper();
    Seen before;
    if (!seenNow(path, &before)) return 0;
    std::optional<Known> known_;
    {
        // not held while the table is read: a commit of this process tells its change here
        std::lock_guard<std::mutex> guard(knownLock());
        const auto it = known().find(key);
        if (it != known().end() && it->second.seen == before) return it->second.max;
        if (it != known().end()) known_ = it->second;
    }
    try {
        auto file = dbf::DbfFile::open(path, true);
        const int field = file->header().fieldIndex(column);
        if (field < 0) return 0;
        const dbf::Field f = file->fields()[size_t(field)];
        file->lockRead();
        const struct Unlock {
            dbf::DbfFile& f;
            ~Unlock() { f.unlock(); }
        } unlock{*file};
        // Under the lock the file is as the rows read now.
        Seen now;
        if (!seenNow(path, &now)) return 0;
        const int64_t rows = file->rowCount();
        Known k;
        k.seen = now;
        k.rows = rows;
        k.column = column.toUpper();
        bool incremental = false;
        if (known_) {
            const Known& was = *known_;
            incremental = was.seen.stamp.device == now.stamp.device && was.seen.stamp.inode == now.stamp.inode &&
                          rows >= was.rows && (now.mark == was.seen.mark || now.mark == was.seen.mark + 1) &&
                          rows >= dbf::DbfFile::kLookupMinRows;
            if (incremental) {
                // One change since: the rows it rewrote are named in the header.
                unsigned char range[12];
                platform::File probe;
                if (now.mark != was.seen.mark &&
                    (!probe.open(path, platform::File::ReadOnly) ||
                     probe.readAt(dbf::DbfFile::kChangedFirstAt, range, sizeof range) != int64_t(sizeof range))) {
                    incremental = false;
                } else if (now.mark != was.seen.mark) {
                    const uint32_t first = le32(range), last = le32(range + 8);
                    if (first != 0xFFFFFFFFu) {
                        if (first > last || int64_t(last) >= rows) incremental = false;
                        else
                            for (int64_t r = first; r <= int64_t(last) && incremental; ++r)
                                k.max = std::max(k.max, wholeAt(file->record(r), f));
                    }
                } else if (rows == was.rows) {
                    // the same mark and the same rows, only the times moved (a share's own doing,
                    // or a program that knows no mark): read again to be sure
                    incremental = false;
                }
                if (incremental) {
                    k.max = std::max(k.max, was.max);
                    for (int64_t r = was.rows; r < rows; ++r) k.max = std::max(k.max, wholeAt(file->record(r), f));
                }
            }
        }
        if (!incremental) {
            k.max = 0;
            for (int64_t r = 0; r < rows; ++r) {
                if (r + 256 < rows) file->prefetch(r + 256, f.offset);
                k.max = std::max(k.max, wholeAt(file->record(r), f));
            }
        }
        std::lock_guard<std::mutex> guard(knownLock());
        known()[key] = k;
        return k.max;
    } catch (const StorageError&) {
        return 0;  // a damaged or unreadable table: nothing can be written to it either
    }
}

}  // namespace focuvia
