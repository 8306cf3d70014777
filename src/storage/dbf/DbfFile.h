// One open dBase table file, shared by every user of it in this process (the SQL layer's
// virtual tables and the record-by-record DbfTable).
//
// Sharing between processes and workstations: while a statement reads the table it holds
// a shared byte-range lock, while it writes an exclusive one (lockRead / lockWrite /
// unlock, counted so that statements may nest). Every first lock re-reads the header, so
// rows appended by others are seen and an append lands after the last row written by
// anybody. A lock that cannot be had within the wait limit (env FOCUVIA_LOCK_TIMEOUT_MS,
// 10 s by default) ends with a StorageError naming the file, never a hang.
//
// Changes are staged (stageAppend / stageReplace / stageDelete) and applied by commit():
// the old bytes of every row about to be overwritten first go to a journal beside the
// table ("<table>.jnl") which reaches the disk before the table is touched; appended rows
// are written before the header count that makes them visible; the journal is removed
// last. A journal found later (the writer died) is rolled back before anybody reads the
// table, so a statement is applied whole or not at all.
//
// A table whose header does not fit its records (see tableDamage in DbfFormat.h) is
// refused at its first lock with a StorageError naming the file and the damage.
#pragma once

#include "core/Platform.h"
#include "storage/dbf/DbfFormat.h"
#include "storage/dbf/DbfLookup.h"
#include "storage/dbf/DbfText.h"

#include <QStringList>
#include <memory>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace focuvia::dbf {

inline void touchAhead(const unsigned char* p) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm volatile("prefetcht0 %0" : : "m"(*p));
#else
    __builtin_prefetch(p);
#endif
}

struct CreateOptions {
    uint8_t version = kDbase3;         // kDbase3 or kFoxPro
    uint8_t codepage = kCodepage1250;  // byte 29 of the header
};

class DbfFile {
public:
    // Opens an existing table; `path` is used as given (see resolvePath for the case).
    static std::shared_ptr<DbfFile> open(const QString& path, bool writable = true);
    // Creates a new empty table; fails when the file exists.
    static void create(const QString& path, const std::vector<Field>& fields, const CreateOptions& options = {});
    // The existing file whose name matches `path` without regard to case (each missing
    // component looked up in its folder), or `path` itself when there is none.
    static QString resolvePath(const QString& path);
    static QString journalPath(const QString& path) { return path + ".jnl"; }
    // A table missing from its place while one of its aside names exists is being
    // rewritten this instant by a workstation that could not rename over it (the old
    // file moved aside, the new one about to take its place), or was left so by a
    // rewriter that died. Waits (up to the lock wait) for the first; puts the old file
    // back for the second. true when the table is in its place; false at once when there
    // is no aside file.
    static bool awaitInPlace(const QString& path);
    // The lock bytes every user of a table takes (far past any real table size): the
    // first shared while the table is in use (exclusive for packing, restructuring and
    // a restore of the whole folder), the second for reading / writing rows.
    static constexpr int64_t kOpenLockByte = int64_t(1) << 40;
    static constexpr int64_t kDataLockByte = kOpenLockByte + 1;
    // The wait limit of a lock (env FOCUVIA_LOCK_TIMEOUT_MS, 10 s by default).
    static int lockWaitMs();

    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    const QString& path() const { return path_; }
    const Header& header() const { return header_; }
    const std::vector<Field>& fields() const { return header_.fields; }
    QStringList problems() const { return problems_; }
    // The code page of the texts: the ".cpg" file beside the table where there is one,
    // else the header's code-page byte (see textCodeOfMark). A table in another code page
    // than Windows-1250, or one whose code page is unknown, is only read: a write gives
    // writeRefusal() as its error.
    TextCode textCode() const { return textCode_; }
    const QString& writeRefusal() const { return writeRefusal_; }
    // Set when a lock found that another program rebuilt the file with other columns.
    bool layoutChanged() const { return layoutChanged_; }
    void acknowledgeLayout() { layoutChanged_ = false; }
    // Counts layouts seen, so holders of column positions can tell they are stale.
    int layoutGeneration() const { return generation_; }

    // A record-by-record handle keeps the table open between its reads: packing and
    // restructuring elsewhere then refuse it, as for a table opened in another program.
    void holdOpen();
    void releaseOpen();

    void lockRead();
    void lockWrite();
    void unlock();
    bool locked() const { return !lockStack_.empty(); }
    bool writeLocked() const { return !lockStack_.empty() && lockStack_.back(); }

    // Rows readable under the current lock (deleted ones included) and their bytes.
    int64_t rowCount() const { return rows_ + appendsWritten_; }
    const unsigned char* record(int64_t index) const {
        const int64_t at = headerLength_ + index * recordLength_;
        if (mapData_ && at + recordLength_ <= mapLength_) return mapData_ + at;
        return recordSlow(index);
    }
    // Asks the processor to fetch a record that a scan will read soon.
    void prefetch(int64_t index, int fieldOffset = 0) const {
        const int64_t at = headerLength_ + index * recordLength_;
        if (mapData_ && at + recordLength_ <= mapLength_) {
            touchAhead(mapData_ + at);
            touchAhead(mapData_ + at + fieldOffset);
        }
    }
    static bool isDeleted(const unsigned char* rec) { return rec[0] == '*'; }
    // Text of a memo field of a record ("" when the memo file is missing).
    std::string memoText(const Field& field, const unsigned char* rec);

    // Staged changes (under lockWrite); indexes are 0-based. stageAppend returns the index
    // the row will have.
    int64_t stageAppend(const unsigned char* rec);
    void stageReplace(int64_t index, const unsigned char* rec);
    void stageDelete(int64_t index);
    bool hasStaged() const { return !appends_.empty() || !replacedIndex_.empty() || journalOpen_ || appendsWritten_ > 0; }
    // Puts staged rows into the file (journaled, still undone by rollback) so that a later
    // statement of the same transaction reads them.
    void flushStaged();
    void commit();
    void rollback();

    // Whole-table rewrites: into a new file beside the table, then replace it in one step.
    // Both need the table to be open nowhere else. Where the folder cannot rename over an
    // open file (see platform::renamesOverOpenFiles) the table is first moved aside (to
    // the first free name of platform::asideNames, held exclusively there while it is read),
    // the new file written and renamed into the free name, and the old one removed; one
    // that somebody else has open cannot be moved and the rewrite stops before writing. A
    // rewriter killed in between leaves the old table aside, which the next user puts back
    // (see awaitInPlace).
    // pack() leaves a table without deleted rows and without bytes past its last record as
    // it is (false); true when it was packed. A table whose deleted rows all lie in its
    // last part is packed in place instead (see compactInPlace).
    bool pack();
    // newFields in their new order; source[i] is the old field index of new field i, or -1
    // for a new, blank column. Values are carried over (texts cut or padded, numbers
    // written again with the new width); a value that does not fit stops the change.
    void restructure(const std::vector<Field>& newFields, const std::vector<int>& source);
    // Deletes the table file (and its memo and index files). Needs it open nowhere else.
    static void remove(const QString& path);

    // Under a lock: the rows of `field` by value, exactly as the table stands now (built
    // when the field is filtered a second time with the table unchanged, kept while
    // nobody else changes the table, kept current by the changes committed here). Null
    // before that, for a small table, and while this process has changes of the table
    // not committed yet.
    // With `atOnce` the lookup is built at the first filter (a statement about to filter the
    // column again and again, a join reaching the table by that column).
    const ColumnLookup* lookup(int field, bool atOnce = false);
    // Rows per value of the column's lookup when this process holds one (what a filter of
    // the column costs through it), else a negative number. Read without a lock: only an
    // estimate for planning.
    double lookupRowsPerKey(int field) const;
    static constexpr int64_t kLookupMinRows = 4096;
    // The change mark in the header (bytes 20..23, reserved in every dBase version): every
    // change this program commits to a table large enough for lookups adds one, so other
    // workstations notice any change even within the resolution of the file's time stamps.
    // Smaller tables of the program's own code page (0xC8, which every data table has)
    // count their changes the same way, so that the register's knowledge of them never
    // misses a change whatever the share does with file times; other small tables (the
    // files made for other institutions, tables of other programs) keep the bytes as
    // they are.
    static constexpr int kChangeMarkAt = 20;
    bool marksEveryChange() const { return header_.codepage == kCodepage1250; }
    // With it, the first and last row that change rewrote in place (0xFFFFFFFF and 0 for
    // none): a workstation that saw the table one change earlier looks at those rows and
    // at the appended ones instead of building its lookups again.
    static constexpr int kChangedFirstAt = 16;
    // Set while this program writes rows past the header's count (byte 14, dBase's flag of
    // an unfinished transaction) and cleared by the header write that counts them.
    static constexpr int kAppendFlagAt = 14;
    static constexpr int kChangedLastAt = 24;
    // Told of every change committed by this process to a table large enough for lookups,
    // under its exclusive lock, once the header is written: the mark the change started
    // from and the rows it wrote (appended ones included), or nullptr when there were too
    // many to list. Keeps what others hold about the table (the counters' column maxima)
    // current without reading the table again.
    using CommitObserver = void (*)(DbfFile& file, uint32_t markBefore, const std::vector<int64_t>* written);
    static CommitObserver& commitObserver() {
        static CommitObserver observer = nullptr;
        return observer;
    }
    // The file and its change mark as last read under a lock.
    const platform::File::Stamp& stampSeen() const { return seen_; }
    uint32_t changeMark() const { return mark_; }
    // Tests: whether the file's change times may tell a change apart (false plays a share
    // whose times are as coarse as a second; only the change mark and the size remain).
    static bool& timesTrusted() {
        static bool trusted = true;
        return trusted;
    }

private:
    explicit DbfFile(const QString& path);
    void openFile();
    void findTextCode();
    void readHeader(bool first);
    void refresh();
    void remap();
    const unsigned char* recordSlow(int64_t index) const;
    void takeLock(bool exclusive);
    // The first lock of a use: takes it, then reads the header and the records afresh.
    void takeFirstLock(bool exclusive);
    // Gives up every lock the file holds, after a failure half-way through a locked use.
    void dropLocks();
    bool appendFlagSet();
    void recoverAppend();
    void ensureJournal();
    void journalRows(const std::vector<std::pair<int64_t, size_t>>& rows);
    void applyReplaced();
    void writeAppends(bool all);
    bool recoverJournal();
    void exclusiveForRewrite(platform::File& f);
    // Under the exclusive lock: `make` gives the new header and sets `rows` to give the new
    // records chunk by chunk, both read from the table as it stands when make is called.
    using RowChunks = std::function<bool(std::string&)>;
    void rewrite(const std::function<std::string(RowChunks& rows)>& make);
    // The way round for a folder that cannot rename over an open file: the table's handle
    // moves to the old file moved aside (locked exclusively, header read again); its name.
    QString moveAsideForRewrite();
    // After a failed rewrite by the way round: the old file back in the table's place and
    // the handle on it again (without locks).
    void putBack(const QString& aside);
    // Under the exclusive lock: the rows from the first deleted one on moved up in place
    // (journaled, like any change), then the freed rows at the end cut. Stopped after the
    // move, the table has its live rows as before and its deleted ones at the end; stopped
    // in the cut, the next user finishes it.
    void compactInPlace(int64_t firstDeleted);
    // Crash tests: FOCUVIA_DBF_CRASH_AT=step kills the process at that step of a rewrite
    // by the way round ("aside", "written", "placed") or of a pack in place ("moved",
    // "counted").
    static void crashStep(const char* step);
    void writeRecordAt(int64_t index, const unsigned char* rec);
    void crashPoint();
    [[noreturn]] void fail(const QString& what) const;

    struct LookupBasis {
        platform::File::Stamp stamp;
        uint32_t mark = 0;
        uint32_t count = 0;
        int64_t rows = 0;
        bool operator==(const LookupBasis&) const = default;
    };
    LookupBasis basisNow() const {
        LookupBasis b{seen_, mark_, header_.recordCount, rows_};
        if (!timesTrusted()) b.stamp.modifiedNs = b.stamp.changedNs = 0;
        return b;
    }
    void noteWritten(int64_t first, int64_t n);
    // Keeps the lookups across one change committed by another workstation; false when
    // that cannot be told apart.
    bool followOneChange(const LookupBasis& now);

    QString path_;
    bool writable_ = true;
    platform::File file_;
    platform::Mapping map_;
    const unsigned char* mapData_ = nullptr;  // map_ as seen by record()
    int64_t mapLength_ = 0;
    int64_t headerLength_ = 0;
    int64_t recordLength_ = 1;
    Header header_;
    QStringList problems_;
    TextCode textCode_ = TextCode::Cp1250;
    QString writeRefusal_;  // why the texts cannot be written ("" when they can)
    bool layoutChanged_ = false;
    int generation_ = 0;
    std::vector<bool> lockStack_;  // true = exclusive
    int openHolds_ = 0;
    int64_t rows_ = 0;             // whole readable records
    int64_t fileSize_ = 0;
    int64_t sizeAtLock_ = 0;       // file size when the write lock was taken
    uint32_t countAtLock_ = 0;
    mutable std::string readBuffer_;  // when the file cannot be mapped

    // staged rows
    std::string appends_;                                     // whole records
    std::vector<std::pair<int64_t, size_t>> replacedIndex_;   // index -> offset in replaced_
    std::string replaced_;
    platform::File journal_;
    bool journalOpen_ = false;
    int64_t journalSize_ = 0;
    int64_t appendsWritten_ = 0;   // staged appends already written past the end
    std::unordered_set<int64_t> journaled_;  // rows whose old bytes the journal holds

    // lookups by column, and what they describe
    platform::File::Stamp seen_;   // the file when its header was last read under a lock
    uint32_t mark_ = 0;            // change mark read with it
    uint32_t markFirst_ = 0xFFFFFFFFu, markLast_ = 0;  // rows rewritten by that change
    int64_t replacedFirst_ = -1, replacedLast_ = -1;   // rows rewritten by the change in progress
    LookupBasis lookupBasis_;
    std::vector<std::unique_ptr<ColumnLookup>> lookups_;  // most recently used last
    std::vector<int> lookupsWanted_;  // fields filtered once since the table last changed
    std::vector<int64_t> written_;  // rows written by the change in progress
    bool writtenOverflow_ = false;

    // memo
    bool memoLooked_ = false;
    platform::File memo_;
    int memoBlock_ = 512;
    bool memoFox_ = false;
};

}  // namespace focuvia::dbf
