// The dBase table file: locking, reading through a mapping, staged and journaled writes,
// rewrites into a new file.
#include "storage/dbf/DbfFile.h"

#include "storage/dbf/DbfText.h"
#include "storage/dbf/StorageError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace focuvia::dbf {
namespace {

// Lock bytes far past any real table size: one taken shared by everyone who has the table
// in use (exclusive for packing and restructuring), one for reading / writing rows.
constexpr int64_t kOpenByte = int64_t(1) << 40;
constexpr int64_t kDataByte = kOpenByte + 1;
constexpr size_t kSpillBytes = size_t(32) << 20;
constexpr char kJournalMagic[8] = {'F', 'V', 'J', 'R', 'N', 'L', '0', '1'};
constexpr int kJournalHead = 8 + 8 + 4 + 2 + 2 + 32 + 1 + 1;  // + checksum

int lockTimeoutMs() {
    const char* v = std::getenv("FOCUVIA_LOCK_TIMEOUT_MS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 10000;
}

bool syncWanted() {
    static const bool on = [] {
        const char* v = std::getenv("FOCUVIA_DBF_NOSYNC");
        return !(v && *v && *v != '0');
    }();
    return on;
}

uint32_t checksum(const unsigned char* p, size_t n, uint32_t h = 2166136261u) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// The checksum of each of `count` journal entries `stride` bytes apart, stored after the
// first `n` bytes of each. Eight entries at a time: their chains do not wait for each
// other, so the processor runs them side by side.
void sealEntries(unsigned char* first, size_t count, size_t stride, size_t n);

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint64_t le64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

#if defined(__GNUC__) && !defined(__clang__)
// in plain registers: gathering the lanes' bytes into vectors costs more than it gains
__attribute__((optimize("no-tree-vectorize")))
#endif
void sealEntries(unsigned char* first, size_t count, size_t stride, size_t n) {
    constexpr size_t kLanes = 8;
    size_t k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        unsigned char* p = first + k * stride;
        uint32_t h[kLanes];
        for (uint32_t& x : h) x = 2166136261u;
        for (size_t i = 0; i < n; ++i)
            for (size_t l = 0; l < kLanes; ++l) h[l] = (h[l] ^ p[l * stride + i]) * 16777619u;
        for (size_t l = 0; l < kLanes; ++l) put32(p + l * stride + n, h[l]);
    }
    for (; k < count; ++k) {
        unsigned char* p = first + k * stride;
        put32(p + n, checksum(p, n));
    }
}

// A file beside `path` with the same base name and one of the extensions, any case.
QString sibling(const QString& path, const QStringList& extensions) {
    const QFileInfo fi(path);
    const QDir dir = fi.dir();
    const QString base = fi.completeBaseName();
    const auto entries = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& ext : extensions)
        for (const QString& e : entries)
            if (e.compare(base + ext, Qt::CaseInsensitive) == 0) return dir.filePath(e);
    return {};
}

bool sameFields(const std::vector<Field>& a, const std::vector<Field>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].width != b[i].width ||
            a[i].decimals != b[i].decimals)
            return false;
    return true;
}

QString tableText(const QString& path) { return QString("Tabela \"%1\"").arg(QDir::toNativeSeparators(path)); }

// Removes a spent journal. On a network share the removal can be refused for a moment
// after the file was closed (the server still holds it open): it is tried again a while.
// A journal left anyway is empty, and an empty journal undoes nothing.
bool removeRetrying(const QString& path) {
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (QFile::remove(path) || !QFileInfo::exists(path)) return true;
        platform::sleepMs(5);
    }
    return false;
}

void removeSpentJournal(const QString& path) {
    // Tests: FOCUVIA_DBF_JOURNAL_STAYS=1 plays a share that refuses every removal.
    if (const char* v = std::getenv("FOCUVIA_DBF_JOURNAL_STAYS"); v && *v == '1') return;
    removeRetrying(path);
}

}  // namespace

static_assert(kOpenByte == DbfFile::kOpenLockByte && kDataByte == DbfFile::kDataLockByte);

int DbfFile::lockWaitMs() { return lockTimeoutMs(); }

DbfFile::DbfFile(const QString& path) : path_(path) {}

DbfFile::~DbfFile() {
    if (hasStaged()) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void DbfFile::fail(const QString& what) const { throw StorageError(tableText(path_) + " " + what); }

std::shared_ptr<DbfFile> DbfFile::open(const QString& path, bool writable) {
    std::shared_ptr<DbfFile> f(new DbfFile(path));
    f->writable_ = writable;
    f->openFile();
    f->readHeader(true);
    f->findTextCode();
    // A journal left by a writer that died: undo its half-done change before any read.
    if (QFileInfo::exists(journalPath(path))) {
        f->lockRead();
        f->unlock();
    }
    return f;
}

void DbfFile::findTextCode() {
    // The usual spellings only: listing a data folder that holds thousands of documents
    // at every open would cost more than the tables themselves on a share.
    QString cpg;
    {
        const QFileInfo fi(path_);
        const QString base = fi.dir().filePath(fi.completeBaseName());
        const QString upper = fi.dir().filePath(fi.completeBaseName().toUpper());
        const QString lower = fi.dir().filePath(fi.completeBaseName().toLower());
        for (const QString& candidate : {base + ".cpg", base + ".CPG", upper + ".CPG", lower + ".cpg"})
            if (QFileInfo::exists(candidate)) {
                cpg = candidate;
                break;
            }
    }
    if (!cpg.isEmpty()) {
        QFile f(cpg);
        const QByteArray text = f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray();
        if (!textCodeOfCpg(text, &textCode_)) {
            textCode_ = TextCode::Cp1250;
            writeRefusal_ = QString("are textele in codarea \"%1\" (fisierul %2), pe care programul nu o cunoaste; "
                                    "poate fi doar citita.")
                                .arg(QString::fromLatin1(text).trimmed(), QFileInfo(cpg).fileName());
        } else if (textCode_ != TextCode::Cp1250) {
            writeRefusal_ = QString("are textele in codarea %1 (fisierul %2); programul scrie doar Windows-1250, "
                                    "asa ca tabela poate fi doar citita.")
                                .arg(textCodeName(textCode_), QFileInfo(cpg).fileName());
        }
        return;
    }
    if (!textCodeOfMark(header_.codepage, &textCode_)) {
        textCode_ = TextCode::Cp1250;
        writeRefusal_ = QString("are marcajul de codare 0x%1, pe care programul nu il cunoaste; poate fi doar citita.")
                            .arg(QString::number(header_.codepage, 16).toUpper().rightJustified(2, '0'));
    }
}

bool DbfFile::awaitInPlace(const QString& path) {
    const QStringList asides = platform::asideNames(path);
    const int limit = lockTimeoutMs();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (QFileInfo::exists(path)) return true;
        bool any = false;
        for (const QString& aside : asides) {
            if (!QFileInfo::exists(aside)) continue;
            any = true;
            platform::File held;
            // One being deleted (still open by a reader) cannot be opened: not the table.
            if (!held.open(aside, platform::File::ReadWrite)) continue;
            // Its rewriter holds it exclusively until the new table is in place.
            if (!held.tryLock(kOpenByte, 1, platform::File::Exclusive)) continue;
            // Nobody holds it: the rewriter died between moving it aside and putting the
            // new table in its place. The old table goes back, still held, so that no
            // other workstation restores it at the same time.
            if (QFileInfo::exists(path)) return true;
            if (platform::renameNoReplace(aside, path)) {
                platform::syncFolder(QFileInfo(path).absolutePath());
                return true;
            }
        }
        if (!any) return false;
        if (clock.elapsed() >= limit) return QFileInfo::exists(path);
        platform::sleepMs(10);
    }
}

void DbfFile::openFile() {
    map_.unmap();
    mapData_ = nullptr;
    mapLength_ = 0;
    if (!file_.open(path_, writable_ ? platform::File::ReadWrite : platform::File::ReadOnly)) {
        if (!QFileInfo::exists(path_) && awaitInPlace(path_)) {
            openFile();
            return;
        }
        if (!QFileInfo::exists(path_)) fail("nu exista.");
        if (writable_ && file_.open(path_, platform::File::ReadOnly)) {
            writable_ = false;  // read-only media: reading still works
            return;
        }
        fail("nu poate fi deschisa: " + file_.errorText() + ".");
    }
}

void DbfFile::readHeader(bool first) {
    unsigned char h32[kHeaderSize];
    const int64_t got = file_.readAt(0, h32, sizeof h32);
    seen_ = file_.stamp();  // identity, size and times in one call
    const int64_t size = seen_.size;
    if (got < kHeaderSize) fail("este deteriorata: antetul este incomplet.");
    const uint16_t hl = uint16_t(h32[8] | (h32[9] << 8));
    const uint16_t rl = uint16_t(h32[10] | (h32[11] << 8));
    if (first || hl != header_.headerLength || rl != header_.recordLength || h32[0] != header_.version) {
        std::string bytes(std::max<size_t>(hl, kHeaderSize), '\0');
        const int64_t n = file_.readAt(0, bytes.data(), bytes.size());
        Header h = parseHeader(reinterpret_cast<const unsigned char*>(bytes.data()), size_t(std::max<int64_t>(n, 0)), path_);
        if (!first && !sameFields(h.fields, header_.fields)) {
            layoutChanged_ = true;
            ++generation_;
        }
        header_ = std::move(h);
        if (first && header_.hasMemo() && sibling(path_, {".dbt", ".fpt"}).isEmpty())
            problems_ << tableText(path_) + ": fisierul memo (.dbt) lipseste; campurile memo se citesc goale.";
    }
    header_.recordCount = le32(h32 + 4);
    mark_ = le32(h32 + kChangeMarkAt);
    markFirst_ = le32(h32 + kChangedFirstAt);
    markLast_ = le32(h32 + kChangedLastAt);
    fileSize_ = size;
    const int64_t whole = size > header_.headerLength ? (size - header_.headerLength) / header_.recordLength : 0;
    rows_ = std::min<int64_t>(header_.recordCount, whole);
    // Under a lock the count must match the records present: nobody is writing, and an
    // append of this program that died has been undone (see refresh). Outside a lock a
    // writer may be half-way through; the next lock looks again.
    if (locked() && !(h32[kAppendFlagAt] && int64_t(header_.recordCount) < whole)) {
        unsigned char atEnd = 0;
        const int64_t end = int64_t(header_.headerLength) + int64_t(header_.recordCount) * header_.recordLength;
        const bool endRead = int64_t(header_.recordCount) < whole && file_.readAt(end, &atEnd, 1) == 1;
        const QString damage = countDamage(header_.recordCount, whole, endRead ? atEnd : -1);
        if (!damage.isEmpty()) fail("este deteriorata: " + damage + ".");
    }
    remap();
}

void DbfFile::remap() {
    headerLength_ = header_.headerLength;
    recordLength_ = header_.recordLength;
    const int64_t needed = int64_t(header_.headerLength) + (rows_ + appendsWritten_) * header_.recordLength;
    if (!(map_.data() && map_.length() >= needed) && rows_ + appendsWritten_ > 0) {
        int64_t len = needed + needed / 4 + (int64_t(1) << 20);
        len = (len + 65535) & ~int64_t(65535);
        if (!map_.map(file_, len)) map_.unmap();  // record() falls back to positioned reads
    }
    mapData_ = map_.data();
    mapLength_ = map_.data() ? std::min(map_.length(), std::max(fileSize_, file_.size())) : 0;
}

const unsigned char* DbfFile::recordSlow(int64_t index) const {
    const int64_t at = int64_t(header_.headerLength) + index * header_.recordLength;
    if (map_.data() && at + header_.recordLength <= map_.length()) return map_.data() + at;
    readBuffer_.resize(header_.recordLength);
    if (file_.readAt(at, readBuffer_.data(), readBuffer_.size()) != int64_t(readBuffer_.size()))
        std::memset(readBuffer_.data(), ' ', readBuffer_.size());
    return reinterpret_cast<const unsigned char*>(readBuffer_.data());
}

void DbfFile::takeLock(bool exclusive) {
    const int wait = lockTimeoutMs();
    if (!file_.lock(kOpenByte, 1, platform::File::Shared, wait))
        fail("este folosita exclusiv de alt utilizator; incercati din nou mai tarziu.");
    if (!file_.lock(kDataByte, 1, exclusive ? platform::File::Exclusive : platform::File::Shared, wait)) {
        file_.unlock(kOpenByte, 1);
        fail("este blocata de alt utilizator; incercati din nou mai tarziu.");
    }
}

void DbfFile::takeFirstLock(bool exclusive) {
    takeLock(exclusive);
    lockStack_.push_back(exclusive);
    try {
        // What the last holder of the lock wrote is all on the server now; pages cached
        // here may still be older than some of it (see dropCachedPages). Decisions taken
        // under the lock (is an append unfinished, how many rows are there) read the file.
        file_.dropCachedPages();
        refresh();
    } catch (...) {
        dropLocks();
        throw;
    }
}

void DbfFile::dropLocks() {
    lockStack_.clear();
    file_.unlock(kDataByte, 1);
    file_.unlock(kOpenByte, 1);
}

void DbfFile::lockRead() {
    if (!lockStack_.empty()) {
        lockStack_.push_back(lockStack_.back());
        return;
    }
    takeFirstLock(false);
}

void DbfFile::lockWrite() {
    if (!writable_) fail("poate fi doar citita (fisier protejat la scriere).");
    if (!writeRefusal_.isEmpty()) fail(writeRefusal_);
    if (!lockStack_.empty()) {
        if (!lockStack_.back()) {
            if (!file_.lock(kDataByte, 1, platform::File::Exclusive, lockTimeoutMs()))
                fail("este blocata de alt utilizator; incercati din nou mai tarziu.");
            readHeader(false);
            sizeAtLock_ = fileSize_;
            countAtLock_ = header_.recordCount;
        }
        lockStack_.push_back(true);
        return;
    }
    takeFirstLock(true);
    sizeAtLock_ = fileSize_;
    countAtLock_ = header_.recordCount;
}

void DbfFile::unlock() {
    if (lockStack_.empty()) return;
    const bool wasExclusive = lockStack_.back();
    lockStack_.pop_back();
    if (lockStack_.empty()) {
        if (hasStaged()) rollback();  // a writer that did not commit changes nothing
        file_.unlock(kDataByte, 1);
        if (openHolds_ == 0) file_.unlock(kOpenByte, 1);
    } else if (wasExclusive && !lockStack_.back()) {
        if (hasStaged()) rollback();
        file_.tryLock(kDataByte, 1, platform::File::Shared);
        if (!platform::File::kindChangesInPlace) readHeader(false);
    }
}

void DbfFile::holdOpen() {
    if (openHolds_++ == 0 && lockStack_.empty() &&
        !file_.lock(kOpenByte, 1, platform::File::Shared, lockTimeoutMs())) {
        openHolds_ = 0;
        fail("este folosita exclusiv de alt utilizator; incercati din nou mai tarziu.");
    }
}

void DbfFile::releaseOpen() {
    if (openHolds_ > 0 && --openHolds_ == 0 && lockStack_.empty()) file_.unlock(kOpenByte, 1);
}

void DbfFile::refresh() {
    for (int attempt = 0; !file_.sameFileAs(path_); ++attempt) {
        // Another program replaced the file (packed or restructured it): follow it.
        if (!QFileInfo::exists(path_)) {
            const QStringList asides = platform::asideNames(path_);
            if (std::none_of(asides.begin(), asides.end(), [](const QString& a) { return QFileInfo::exists(a); }))
                fail("nu mai exista.");
            // Moved aside by a rewrite (see awaitInPlace): our handle, which may hold the
            // old file's open byte, lets go of it before the wait.
            file_.close();
            if (!awaitInPlace(path_)) fail("nu mai exista.");
        }
        if (attempt > 5) fail("este rescrisa in acest moment de alt utilizator; incercati din nou.");
        const bool exclusive = lockStack_.back();
        file_.close();
        openFile();
        takeLock(exclusive);
    }
    if (appendFlagSet()) {
        if (!writable_) fail("are o adaugare neterminata si nu poate fi reparata (fisier protejat la scriere).");
        const bool exclusive = lockStack_.back();
        if (!exclusive) {
            file_.unlock(kDataByte, 1);
            if (!file_.lock(kDataByte, 1, platform::File::Exclusive, lockTimeoutMs()))
                fail("este blocata de alt utilizator; incercati din nou mai tarziu.");
        }
        recoverAppend();
        if (!exclusive) file_.tryLock(kDataByte, 1, platform::File::Shared);
    }
    if (QFileInfo::exists(journalPath(path_))) {
        if (!writable_) fail("are o modificare neterminata si nu poate fi reparata (fisier protejat la scriere).");
        const bool exclusive = lockStack_.back();
        if (!exclusive) {
            file_.unlock(kDataByte, 1);
            if (!file_.lock(kDataByte, 1, platform::File::Exclusive, lockTimeoutMs()))
                fail("este blocata de alt utilizator; incercati din nou mai tarziu.");
        }
        if (QFileInfo::exists(journalPath(path_))) recoverJournal();
        if (!exclusive) file_.tryLock(kDataByte, 1, platform::File::Shared);
    }
    readHeader(false);
}

bool DbfFile::appendFlagSet() {
    unsigned char flag = 0;
    return file_.readAt(kAppendFlagAt, &flag, 1) == 1 && flag != 0;
}

void DbfFile::recoverAppend() {
    // Under the exclusive lock: the writer that set the flag is gone. Its rows past the
    // count were never shown to anybody; they are cut and the end mark put back.
    unsigned char h32[kHeaderSize];
    if (file_.readAt(0, h32, sizeof h32) != kHeaderSize || h32[kAppendFlagAt] == 0) return;
    const uint16_t hl = uint16_t(h32[8] | (h32[9] << 8));
    const uint16_t rl = uint16_t(h32[10] | (h32[11] << 8));
    if (hl != header_.headerLength || rl != header_.recordLength) return;  // readHeader reports it
    const int64_t end = int64_t(hl) + int64_t(le32(h32 + 4)) * rl;
    if (file_.size() > end) {
        const unsigned char eof = 0x1A;
        if (!file_.truncate(end) || !file_.writeAt(end, &eof, 1))
            fail("nu poate fi reparata: " + file_.errorText() + ".");
    }
    const unsigned char clear = 0;
    if (!file_.writeAt(kAppendFlagAt, &clear, 1)) fail("nu poate fi reparata: " + file_.errorText() + ".");
    if (syncWanted()) file_.sync();
    file_.dropCachedPages();  // the header is read again next
}

// ---- journal ----

void DbfFile::ensureJournal() {
    if (journalOpen_) return;
    if (!journal_.open(journalPath(path_), platform::File::CreateOrTruncate))
        fail("nu poate fi modificata: jurnalul nu poate fi creat (" + journal_.errorText() + ").");
    unsigned char head[kJournalHead + 4];
    std::memset(head, 0, sizeof head);
    std::memcpy(head, kJournalMagic, 8);
    put64(head + 8, uint64_t(sizeAtLock_));
    put32(head + 16, countAtLock_);
    head[20] = uint8_t(header_.headerLength);
    head[21] = uint8_t(header_.headerLength >> 8);
    head[22] = uint8_t(header_.recordLength);
    head[23] = uint8_t(header_.recordLength >> 8);
    if (file_.readAt(0, head + 24, kHeaderSize) != kHeaderSize) fail("nu poate fi citita.");
    unsigned char tail = 0;
    head[57] = sizeAtLock_ > 0 && file_.readAt(sizeAtLock_ - 1, &tail, 1) == 1 ? 1 : 0;
    head[56] = tail;
    put32(head + kJournalHead, checksum(head, kJournalHead));
    if (!journal_.writeAt(0, head, sizeof head)) fail("nu poate fi modificata: jurnalul nu poate fi scris.");
    journalSize_ = sizeof head;
    journalOpen_ = true;
}

void DbfFile::journalRows(const std::vector<std::pair<int64_t, size_t>>& rows) {
    auto& done = journaled_;
    const int rl = header_.recordLength;
    const size_t entry = 4 + size_t(rl) + 4;
    // a piece at a time, so that each is checksummed and written while it is in the cache
    const size_t perPiece = std::max<size_t>(1, (size_t(1) << 20) / entry);
    const std::unique_ptr<unsigned char[]> buf(new unsigned char[std::min(rows.size(), perPiece) * entry + 1]);
    size_t at = 0;
    auto writePiece = [&] {
        if (at == 0) return;
        sealEntries(buf.get(), at / entry, entry, entry - 4);
        if (!journal_.writeAt(journalSize_, buf.get(), at)) fail("nu poate fi modificata: jurnalul nu poate fi scris.");
        journalSize_ += int64_t(at);
        at = 0;
    };
    for (const auto& [index, off] : rows) {
        (void)off;
        if (index >= rows_ || !done.insert(index).second) continue;
        unsigned char* p = buf.get() + at;
        at += entry;
        put32(p, uint32_t(index));
        std::memcpy(p + 4, record(index), size_t(rl));
        if (at / entry == perPiece) writePiece();
    }
    writePiece();
    if (syncWanted() && !journal_.sync()) fail("nu poate fi modificata: jurnalul nu ajunge pe disc.");
}

bool DbfFile::recoverJournal() {
    platform::File j;
    const QString jp = journalPath(path_);
    if (!j.open(jp, platform::File::ReadOnly)) return false;
    unsigned char head[kJournalHead + 4];
    const bool headOk = j.readAt(0, head, sizeof head) == int64_t(sizeof head) &&
                        std::memcmp(head, kJournalMagic, 8) == 0 &&
                        le32(head + kJournalHead) == checksum(head, kJournalHead);
    if (headOk) {
        // The table was touched only after this head and the rows reached the journal.
        const int64_t origSize = int64_t(le64(head + 8));
        const int hl = head[20] | (head[21] << 8);
        const int rl = head[22] | (head[23] << 8);
        std::string entry(size_t(4 + rl + 4), '\0');
        auto* e = reinterpret_cast<unsigned char*>(entry.data());
        for (int64_t at = sizeof head;; at += int64_t(entry.size())) {
            if (j.readAt(at, e, entry.size()) != int64_t(entry.size())) break;
            if (le32(e + 4 + rl) != checksum(e, size_t(4 + rl))) break;
            const int64_t index = le32(e);
            if (!file_.writeAt(int64_t(hl) + index * rl, e + 4, size_t(rl))) fail("nu poate fi reparata: " + file_.errorText());
        }
        if (file_.size() > origSize) file_.truncate(origSize);
        if (head[57] && origSize > 0) file_.writeAt(origSize - 1, head + 56, 1);
        if (!file_.writeAt(0, head + 24, kHeaderSize)) fail("nu poate fi reparata: " + file_.errorText());
        file_.sync();
        file_.dropCachedPages();  // the rows put back are read next
    }
    j.close();
    // Emptied first: were its removal refused, the journal must not undo anything again.
    if (headOk) {
        platform::File spent;
        if (spent.open(jp, platform::File::ReadWrite)) {
            if (spent.truncate(0)) spent.sync();
            spent.close();
        }
    }
    removeSpentJournal(jp);
    platform::syncFolder(QFileInfo(path_).absolutePath());
    return true;
}

// ---- staged changes ----

void DbfFile::crashPoint() {
    // Crash tests: FOCUVIA_DBF_CRASH_AFTER_WRITES=n kills the process after n row writes
    // (counted from the process's first write: a forked test child counts afresh).
    static std::atomic<int> owner{0};
    static std::atomic<long> limit{0}, count{0};
    if (const int pid = platform::processId(); pid != owner.load()) {
        const char* v = std::getenv("FOCUVIA_DBF_CRASH_AFTER_WRITES");
        limit = v ? std::atol(v) : 0L;
        count = 0;
        owner = pid;
    }
    if (limit > 0 && ++count >= limit) platform::killSelf();
}

int64_t DbfFile::stageAppend(const unsigned char* rec) {
    if (!writeLocked()) fail("nu este blocata pentru scriere.");
    const int rl = header_.recordLength;
    const int64_t index = rows_ + appendsWritten_ + int64_t(appends_.size() / size_t(rl));
    appends_.append(reinterpret_cast<const char*>(rec), size_t(rl));
    if (appends_.size() >= kSpillBytes) {
        writeAppends(false);
        file_.dropCachedPages();  // later statements of the change read these rows
    }
    return index;
}

void DbfFile::stageReplace(int64_t index, const unsigned char* rec) {
    if (!writeLocked()) fail("nu este blocata pentru scriere.");
    const int rl = header_.recordLength;
    if (index >= rows_ + appendsWritten_) {
        const int64_t inBuffer = index - rows_ - appendsWritten_;
        if (inBuffer < 0 || inBuffer * rl >= int64_t(appends_.size()))
            fail(QString("nu are inregistrarea %1.").arg(index + 1));
        std::memcpy(appends_.data() + inBuffer * rl, rec, size_t(rl));
        return;
    }
    replacedIndex_.emplace_back(index, replaced_.size());
    replaced_.append(reinterpret_cast<const char*>(rec), size_t(rl));
    if (replaced_.size() >= kSpillBytes) {
        ensureJournal();
        journalRows(replacedIndex_);
        applyReplaced();
        file_.dropCachedPages();  // later statements of the change read these rows
    }
}

void DbfFile::flushStaged() {
    if (!writeLocked()) return;
    const bool writes = !replacedIndex_.empty() || !appends_.empty();
    if (!replacedIndex_.empty()) {
        ensureJournal();
        journalRows(replacedIndex_);
        applyReplaced();
    }
    writeAppends(true);
    if (writes) file_.dropCachedPages();  // a later statement of the same change reads these rows
}

void DbfFile::stageDelete(int64_t index) {
    std::string rec(reinterpret_cast<const char*>(record(index)), header_.recordLength);
    rec[0] = '*';
    stageReplace(index, reinterpret_cast<const unsigned char*>(rec.data()));
}

void DbfFile::writeRecordAt(int64_t index, const unsigned char* rec) {
    if (!file_.writeAt(int64_t(header_.headerLength) + index * header_.recordLength, rec, header_.recordLength))
        fail("nu poate fi scrisa: " + file_.errorText() + ".");
    crashPoint();
}

void DbfFile::applyReplaced() {
    // last staged bytes of each row win
    std::vector<size_t> order(replacedIndex_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return replacedIndex_[a].first < replacedIndex_[b].first; });
    std::vector<size_t> last;  // the staged copy written for each row, by row
    last.reserve(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        if (k + 1 == order.size() || replacedIndex_[order[k + 1]].first != replacedIndex_[order[k]].first)
            last.push_back(order[k]);
    // Neighbouring rows go out in one write: a month's rows lie together in the table.
    const bool crashTest = std::getenv("FOCUVIA_DBF_CRASH_AFTER_WRITES") != nullptr;
    const size_t rl = size_t(header_.recordLength);
    std::string run;
    for (size_t k = 0; k < last.size();) {
        size_t end = k + 1;
        if (!crashTest)
            while (end < last.size() && replacedIndex_[last[end]].first == replacedIndex_[last[end - 1]].first + 1) ++end;
        const int64_t first = replacedIndex_[last[k]].first;
        if (end == k + 1) {
            writeRecordAt(first, reinterpret_cast<const unsigned char*>(replaced_.data() + replacedIndex_[last[k]].second));
        } else {
            // rows staged in their order lie side by side in the staged bytes already
            const size_t from = replacedIndex_[last[k]].second;
            bool together = true;
            for (size_t i = k + 1; i < end && together; ++i) together = replacedIndex_[last[i]].second == from + (i - k) * rl;
            const char* bytes = replaced_.data() + from;
            if (!together) {
                run.clear();
                for (size_t i = k; i < end; ++i) run.append(replaced_.data() + replacedIndex_[last[i]].second, rl);
                bytes = run.data();
            }
            if (!file_.writeAt(int64_t(header_.headerLength) + first * int64_t(rl), bytes, (end - k) * rl))
                fail("nu poate fi scrisa: " + file_.errorText() + ".");
        }
        const int64_t n = int64_t(end - k);
        noteWritten(first, n);
        if (first < rows_) {
            if (replacedFirst_ < 0 || first < replacedFirst_) replacedFirst_ = first;
            replacedLast_ = std::max(replacedLast_, std::min(first + n, rows_) - 1);
        }
        k = end;
    }
    replacedIndex_.clear();
    replaced_.clear();
}

void DbfFile::writeAppends(bool all) {
    (void)all;
    if (appends_.empty()) return;
    const int rl = header_.recordLength;
    const int64_t n = int64_t(appends_.size()) / rl;
    const int64_t first = rows_ + appendsWritten_;
    if (appendsWritten_ == 0) {
        // Rows past the count from here on: a writer that dies before the count is written
        // leaves the flag, so the next lock cuts them instead of taking them for damage.
        const unsigned char on = 1;
        if (!file_.writeAt(kAppendFlagAt, &on, 1)) fail("nu poate fi scrisa: " + file_.errorText() + ".");
    }
    static const bool crashTest = std::getenv("FOCUVIA_DBF_CRASH_AFTER_WRITES") != nullptr;
    if (crashTest) {
        for (int64_t i = 0; i < n; ++i)
            writeRecordAt(first + i, reinterpret_cast<const unsigned char*>(appends_.data() + i * rl));
    } else if (!file_.writeAt(int64_t(header_.headerLength) + first * rl, appends_.data(), appends_.size())) {
        fail("nu poate fi scrisa: " + file_.errorText() + ".");
    }
    noteWritten(first, n);
    appendsWritten_ += n;
    appends_.clear();
    fileSize_ = file_.size();
    remap();
}

void DbfFile::commit() {
    if (!hasStaged()) return;
    if (!writeLocked()) fail("nu este blocata pentru scriere.");
    // the lookups (and the wish for them) describe the table as it was before this change
    const bool lookupsCurrent = lookupBasis_ == basisNow();
    const bool journaled = journalOpen_ || !replacedIndex_.empty();
    const uint32_t markBefore = mark_;
    if (!replacedIndex_.empty()) {
        ensureJournal();
        journalRows(replacedIndex_);
        applyReplaced();
    }
    writeAppends(true);
    const int64_t newRows = rows_ + appendsWritten_;
    if (appendsWritten_ > 0) {
        const unsigned char eof = 0x1A;
        if (!file_.writeAt(int64_t(header_.headerLength) + newRows * header_.recordLength, &eof, 1))
            fail("nu poate fi scrisa: " + file_.errorText() + ".");
    }
    // The rows are on disk before the header count that shows them.
    if (syncWanted() && !file_.sync()) fail("nu poate fi scrisa pe disc.");
    unsigned char h28[28];
    if (file_.readAt(0, h28, sizeof h28) != int64_t(sizeof h28)) fail("nu poate fi citita.");
    stampHeader(h28, uint32_t(newRows));
    h28[kAppendFlagAt] = 0;
    if (std::max(rows_, newRows) >= kLookupMinRows) {
        put32(h28 + kChangeMarkAt, le32(h28 + kChangeMarkAt) + 1);
        // the rows this change rewrote in place; appended rows follow from the count
        put32(h28 + kChangedFirstAt, replacedFirst_ < 0 ? 0xFFFFFFFFu : uint32_t(replacedFirst_));
        put32(h28 + kChangedLastAt, replacedFirst_ < 0 ? 0u : uint32_t(replacedLast_));
    } else if (marksEveryChange()) {
        put32(h28 + kChangeMarkAt, le32(h28 + kChangeMarkAt) + 1);
    }
    if (!file_.writeAt(0, h28, sizeof h28)) fail("nu poate fi scrisa: " + file_.errorText() + ".");
    // The header is read back below, and the rows by whoever keeps this lock.
    file_.dropCachedPages();
    crashPoint();
    if (journaled) {
        if (syncWanted()) file_.sync();
        // The point of no return: an empty journal undoes nothing, even if it stays.
        if (!journal_.truncate(0)) fail("nu poate fi scrisa: jurnalul nu poate fi golit (" + journal_.errorText() + ").");
        if (syncWanted()) journal_.sync();
        journal_.close();
        removeSpentJournal(journalPath(path_));
        journalOpen_ = false;
        journaled_.clear();
    }
    appendsWritten_ = 0;
    const bool listed = rows_ >= kLookupMinRows && !writtenOverflow_;  // noteWritten kept the list
    readHeader(false);
    sizeAtLock_ = fileSize_;
    countAtLock_ = header_.recordCount;
    if (CommitObserver observer = commitObserver(); observer && std::max(rows_, int64_t(countAtLock_)) >= kLookupMinRows)
        observer(*this, markBefore, listed ? &written_ : nullptr);
    bool keep = lookupsCurrent && !writtenOverflow_;
    for (auto& l : lookups_)
        if (keep && !l->noteChanged(*this, written_, rowCount())) keep = false;
    if (keep) {
        lookupBasis_ = basisNow();
    } else {
        lookups_.clear();
        lookupsWanted_.clear();
    }
    written_.clear();
    writtenOverflow_ = false;
    replacedFirst_ = replacedLast_ = -1;
}

bool DbfFile::followOneChange(const LookupBasis& now) {
    const LookupBasis& was = lookupBasis_;
    if (now.mark != was.mark + 1 || now.stamp.device != was.stamp.device || now.stamp.inode != was.stamp.inode ||
        now.rows < was.rows || was.rows < kLookupMinRows)
        return false;
    std::vector<int64_t> changed;
    const int64_t cap = mostListedChanges(now.rows);
    if (markFirst_ != 0xFFFFFFFFu) {
        if (markFirst_ > markLast_ || int64_t(markLast_) >= was.rows || int64_t(markLast_ - markFirst_) >= cap)
            return false;
        for (int64_t r = markFirst_; r <= int64_t(markLast_); ++r) changed.push_back(r);
    }
    if (now.rows - was.rows + int64_t(changed.size()) > cap) return false;
    for (int64_t r = was.rows; r < now.rows; ++r) changed.push_back(r);
    for (auto& l : lookups_)
        if (!l->noteChanged(*this, changed, now.rows)) return false;
    return true;
}

void DbfFile::noteWritten(int64_t first, int64_t n) {
    if (writtenOverflow_ || rows_ < kLookupMinRows) return;  // a small table has no lookups to keep
    if (int64_t(written_.size()) + n > mostListedChanges(rows_)) {
        writtenOverflow_ = true;
        written_.clear();
        return;
    }
    for (int64_t i = 0; i < n; ++i) written_.push_back(first + i);
}

double DbfFile::lookupRowsPerKey(int field) const {
    for (const auto& l : lookups_)
        if (l->field() == field) return l->rowsPerKey();
    return -1;
}

const ColumnLookup* DbfFile::lookup(int field, bool atOnce) {
    if (!locked() || hasStaged() || rows_ < kLookupMinRows || field < 0 || size_t(field) >= fields().size())
        return nullptr;
    const LookupBasis now = basisNow();
    if (!(lookupBasis_ == now)) {
        // one change committed elsewhere since: its rows are listed in the header
        if (!followOneChange(now)) {
            lookups_.clear();
            lookupsWanted_.clear();
        }
        lookupBasis_ = now;
    }
    for (size_t i = 0; i < lookups_.size(); ++i) {
        if (lookups_[i]->field() != field) continue;
        std::rotate(lookups_.begin() + std::ptrdiff_t(i), lookups_.begin() + std::ptrdiff_t(i) + 1, lookups_.end());
        return lookups_.back().get();
    }
    // Building costs about two scans: worth it only for a column filtered again before
    // anybody changes the table (a table that others change between each filter of ours
    // is scanned, as it would be without lookups).
    if (!atOnce && std::find(lookupsWanted_.begin(), lookupsWanted_.end(), field) == lookupsWanted_.end()) {
        lookupsWanted_.push_back(field);
        return nullptr;
    }
    constexpr size_t kMostLookups = 4;  // per table: each costs 8 bytes a row
    if (lookups_.size() >= kMostLookups) lookups_.erase(lookups_.begin());
    lookups_.push_back(std::make_unique<ColumnLookup>(*this, field));
    return lookups_.back().get();
}

void DbfFile::rollback() {
    appends_.clear();
    replacedIndex_.clear();
    replaced_.clear();
    const bool wrote = journalOpen_ || appendsWritten_ > 0;
    if (journalOpen_) {
        journal_.close();
        journalOpen_ = false;
        journaled_.clear();
        recoverJournal();
    } else if (appendsWritten_ > 0) {
        file_.truncate(sizeAtLock_);
        const int64_t end = int64_t(header_.headerLength) + rows_ * header_.recordLength;
        if (sizeAtLock_ == end + 1) {
            const unsigned char eof = 0x1A;
            file_.writeAt(end, &eof, 1);
        }
        const unsigned char clear = 0;
        file_.writeAt(kAppendFlagAt, &clear, 1);
    }
    appendsWritten_ = 0;
    written_.clear();
    writtenOverflow_ = false;
    replacedFirst_ = replacedLast_ = -1;
    if (locked()) {
        if (wrote) file_.dropCachedPages();  // the header and rows put back are read next
        readHeader(false);
    }
}

// ---- memo ----

std::string DbfFile::memoText(const Field& field, const unsigned char* rec) {
    if (!memoLooked_) {
        memoLooked_ = true;
        const bool fox = header_.version == 0x30 || header_.version == 0x31 || header_.version == 0xF5;
        const QString mp = sibling(path_, fox ? QStringList{".fpt", ".dbt"} : QStringList{".dbt", ".fpt"});
        if (!mp.isEmpty() && memo_.open(mp, platform::File::ReadOnly)) {
            unsigned char h[32] = {};
            memo_.readAt(0, h, sizeof h);
            memoFox_ = mp.endsWith(".fpt", Qt::CaseInsensitive);
            if (memoFox_) {
                memoBlock_ = (h[6] << 8) | h[7];
            } else if (header_.version == 0x8B || header_.version == 0xCB || header_.version == 0x8E) {
                memoBlock_ = h[20] | (h[21] << 8);
            }
            if (memoBlock_ <= 0) memoBlock_ = 512;
        }
    }
    if (!memo_.isOpen()) return {};
    const unsigned char* p = rec + field.offset;
    int64_t block = 0;
    if (field.width == 4) {
        block = le32(p);
    } else {
        int64_t i = 0;
        double d = 0;
        bool isInt = false;
        if (!parseNumber(p, field.width, &i, &d, &isInt) || !isInt) return {};
        block = i;
    }
    if (block <= 0 || block > INT64_MAX / 2 / memoBlock_) return {};  // past any memo file
    const int64_t at = block * memoBlock_;
    constexpr int64_t kMaxMemo = int64_t(16) << 20;
    std::string raw;
    unsigned char h8[8];
    if (memo_.readAt(at, h8, 8) != 8) return {};
    if (memoFox_) {
        const int64_t len = std::min<int64_t>(be32(h8 + 4), kMaxMemo);
        raw.resize(size_t(len));
        raw.resize(size_t(std::max<int64_t>(memo_.readAt(at + 8, raw.data(), raw.size()), 0)));
    } else if (h8[0] == 0xFF && h8[1] == 0xFF && h8[2] == 0x08 && h8[3] == 0x00) {
        const int64_t len = std::min<int64_t>(std::max<int64_t>(int64_t(le32(h8 + 4)) - 8, 0), kMaxMemo);
        raw.resize(size_t(len));
        raw.resize(size_t(std::max<int64_t>(memo_.readAt(at + 8, raw.data(), raw.size()), 0)));
    } else {
        char chunk[512];
        for (int64_t pos = at; int64_t(raw.size()) < kMaxMemo;) {
            const int64_t n = memo_.readAt(pos, chunk, sizeof chunk);
            if (n <= 0) break;
            const void* end = std::memchr(chunk, 0x1A, size_t(n));
            if (end) {
                raw.append(chunk, size_t(static_cast<const char*>(end) - chunk));
                break;
            }
            raw.append(chunk, size_t(n));
            pos += n;
        }
    }
    while (!raw.empty() && (raw.back() == 0 || raw.back() == 0x1A)) raw.pop_back();
    std::string out;
    appendText(textCode_, reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), out);
    return out;
}

// ---- creation and whole-table rewrites ----

void DbfFile::create(const QString& path, const std::vector<Field>& fields, const CreateOptions& options) {
    Header h;
    h.version = options.version;
    h.codepage = options.codepage;
    h.fields = fields;
    std::string bytes = buildHeader(h);
    bytes.push_back(char(0x1A));
    platform::File f;
    // A table being rewritten (moved aside this instant) exists all the same.
    if (awaitInPlace(path)) throw StorageError(tableText(path) + " exista deja.");
    for (const QString& aside : platform::asideNames(path)) {
        // Still moved aside after the wait: its rewriter holds it, and a new empty table
        // in its place would take the place of its rows.
        platform::File probe;
        if (QFileInfo::exists(aside) && probe.open(aside, platform::File::ReadOnly))
            throw StorageError(tableText(path) + " este rescrisa in acest moment de alt utilizator; incercati din nou.");
    }
    if (!f.open(path, platform::File::CreateNew)) {
        if (QFileInfo::exists(path)) throw StorageError(tableText(path) + " exista deja.");
        throw StorageError(tableText(path) + " nu poate fi creata: " + f.errorText() + ".");
    }
    if (!f.writeAt(0, bytes.data(), bytes.size()) || (syncWanted() && !f.sync())) {
        f.close();
        QFile::remove(path);
        throw StorageError(tableText(path) + " nu poate fi creata: " + f.errorText() + ".");
    }
}

void DbfFile::exclusiveForRewrite(platform::File& f) {
    if (!f.lock(kOpenByte, 1, platform::File::Exclusive, std::min(lockTimeoutMs(), 2000)))
        throw StorageError(tableText(f.path()) +
                           " este deschisa de alt utilizator; nu poate fi folosita exclusiv acum.");
    if (!f.lock(kDataByte, 1, platform::File::Exclusive, lockTimeoutMs())) {
        f.unlock(kOpenByte, 1);
        throw StorageError(tableText(f.path()) + " este blocata de alt utilizator; incercati din nou mai tarziu.");
    }
}

namespace {

// Writes a complete new table file `tmp` for the table `path`: the header, the records
// chunk by chunk, the end mark, flushed. Removed again when it cannot be written whole.
void writeNewTable(const QString& path, const QString& tmp, const std::string& header,
                   const std::function<bool(std::string&)>& nextChunk) {
    platform::File out;
    if (!out.open(tmp, platform::File::CreateOrTruncate))
        throw StorageError(tableText(path) + " nu poate fi rescrisa: " + out.errorText() + ".");
    bool ok = out.writeAt(0, header.data(), header.size());
    int64_t at = int64_t(header.size());
    std::string chunk;
    while (ok && nextChunk(chunk)) {
        ok = out.writeAt(at, chunk.data(), chunk.size());
        at += int64_t(chunk.size());
        chunk.clear();
    }
    const unsigned char eof = 0x1A;
    ok = ok && out.writeAt(at, &eof, 1) && out.sync();
    out.close();
    if (!ok) {
        QFile::remove(tmp);
        throw StorageError(tableText(path) + " nu poate fi rescrisa (disc plin sau fara drept de scriere).");
    }
}

// Writes a complete new table file beside `path` and puts it in its place.
// `held` is the table's own handle, holding it exclusively.
void replaceWith(platform::File& held, const std::string& header, const std::function<bool(std::string&)>& nextChunk) {
    const QString path = held.path();
    const QString tmp = path + ".new";
    writeNewTable(path, tmp, header, nextChunk);
    if (!platform::replaceHeldFile(tmp, held)) {
        QFile::remove(tmp);
        throw StorageError(tableText(path) + " nu poate fi rescrisa (disc plin sau fara drept de scriere).");
    }
    platform::syncFolder(QFileInfo(path).absolutePath());
}

// A rename on a share right after the file's last handle closed: the share may let go of
// the file a moment later and refuse until then. Tried for up to `ms`.
bool renameNoReplaceSoon(const QString& from, const QString& to, int ms) {
    for (int waited = 0;; waited += 10) {
        if (platform::renameNoReplace(from, to)) return true;
        if (waited >= ms || QFileInfo::exists(to) || !QFileInfo::exists(from)) return false;
        platform::sleepMs(10);
    }
}

bool removeSoon(const QString& path, int ms) {
    for (int waited = 0;; waited += 10) {
        if (QFile::remove(path) || !QFileInfo::exists(path)) return true;
        if (waited >= ms) return false;
        platform::sleepMs(10);
    }
}

}  // namespace

void DbfFile::crashStep(const char* step) {
    const char* at = std::getenv("FOCUVIA_DBF_CRASH_AT");
    if (at && std::strcmp(at, step) == 0) platform::killSelf();
}

void DbfFile::rewrite(const std::function<std::string(RowChunks& rows)>& make) {
    const QString folder = QFileInfo(path_).absolutePath();
    RowChunks rows;
    if (platform::renamesOverOpenFiles(folder)) {
        const std::string head = make(rows);
        replaceWith(file_, head, rows);
        return;
    }
    const QString aside = moveAsideForRewrite();
    crashStep("aside");
    const QString tmp = path_ + ".new";
    try {
        const std::string head = make(rows);
        writeNewTable(path_, tmp, head, rows);
        crashStep("written");
        if (!renameNoReplaceSoon(tmp, path_, 300))
            throw StorageError(tableText(path_) + " nu poate fi rescrisa: fisierul nou nu poate lua locul celui vechi.");
    } catch (...) {
        QFile::remove(tmp);
        putBack(aside);
        throw;
    }
    crashStep("placed");
    platform::syncFolder(folder);
    map_.unmap();
    mapData_ = nullptr;
    mapLength_ = 0;
    file_.close();
    removeSoon(aside, 300);  // one left behind goes at the next rewrite
}

QString DbfFile::moveAsideForRewrite() {
    const QStringList asides = platform::asideNames(path_);
    // Old files of earlier rewrites: nobody uses them while the table is in its place.
    for (const QString& a : asides)
        if (QFileInfo::exists(a)) QFile::remove(a);
    const auto free = std::find_if(asides.begin(), asides.end(), [](const QString& a) { return !QFileInfo::exists(a); });
    if (free == asides.end()) fail("nu poate fi rescrisa acum: fisierele ei vechi sunt inca deschise; incercati din nou.");
    const QString aside = *free;
    // The share lets nobody rename a file that is open anywhere, here included: every
    // handle of this process on the table goes first, so that the move fails only where
    // another workstation has the table open (whose locks this share may not show).
    map_.unmap();
    mapData_ = nullptr;
    mapLength_ = 0;
    file_.close();
    if (!renameNoReplaceSoon(path_, aside, 300)) {
        putBack(QString());
        fail("este deschisa de alt utilizator; nu poate fi folosita exclusiv acum.");
    }
    platform::syncFolder(QFileInfo(path_).absolutePath());
    // Held exclusively where it lies now: an opener that finds the table missing then
    // waits for the new one instead of putting this one back. One that put it back in the
    // instant between (or a writer's unfinished change in it) stops the rewrite.
    if (!file_.open(aside, platform::File::ReadWrite) || !file_.tryLock(kOpenByte, 1, platform::File::Exclusive) ||
        !file_.tryLock(kDataByte, 1, platform::File::Exclusive) || appendFlagSet() ||
        QFileInfo::exists(journalPath(path_))) {
        putBack(aside);
        fail("este deschisa de alt utilizator; nu poate fi folosita exclusiv acum.");
    }
    const std::vector<Field> fields = header_.fields;
    readHeader(false);
    if (!sameFields(fields, header_.fields)) {
        // Restructured by another workstation in the instant the table was let go.
        putBack(aside);
        fail("a fost schimbata de alt utilizator chiar acum; incercati din nou.");
    }
    return aside;
}

void DbfFile::putBack(const QString& aside) {
    map_.unmap();
    mapData_ = nullptr;
    mapLength_ = 0;
    file_.close();
    if (!aside.isEmpty() && !QFileInfo::exists(path_)) {
        renameNoReplaceSoon(aside, path_, 300);
        platform::syncFolder(QFileInfo(path_).absolutePath());
    }
    openFile();  // puts it back itself if the rename above could not; the next lock reads it
}

void DbfFile::compactInPlace(int64_t firstDeleted) {
    // what the journal undoes the change to, as after lockWrite
    sizeAtLock_ = fileSize_;
    countAtLock_ = header_.recordCount;
    // 1. The live rows from the first deleted one on move up, the rows freed at the end
    //    are marked deleted: one journaled change, undone whole if it stops half-way. The
    //    live rows are then the same, in the same order.
    int64_t out = firstDeleted;
    for (int64_t j = firstDeleted; j < rows_; ++j) {
        const unsigned char* r = record(j);
        if (!isDeleted(r)) stageReplace(out++, r);  // out < j: row j is read before it is written
    }
    const int64_t live = out;
    for (int64_t j = live; j < rows_; ++j)
        if (!isDeleted(record(j))) stageDelete(j);
    commit();
    crashStep("moved");
    // 2. The deleted rows, all at the end now, are cut: the header counts the live rows
    //    with the flag of an unfinished append set, so that a stop before the cut is
    //    finished by the next user (see recoverAppend), as here.
    unsigned char h32[kHeaderSize];
    if (file_.readAt(0, h32, sizeof h32) != kHeaderSize) fail("nu poate fi citita.");
    stampHeader(h32, uint32_t(live));
    h32[kAppendFlagAt] = 1;
    if (rows_ >= kLookupMinRows || marksEveryChange()) {
        // a change that others follow by building their lookups again (fewer rows)
        put32(h32 + kChangeMarkAt, le32(h32 + kChangeMarkAt) + 1);
        put32(h32 + kChangedFirstAt, 0xFFFFFFFFu);
        put32(h32 + kChangedLastAt, 0u);
    }
    if (!file_.writeAt(0, h32, sizeof h32) || (syncWanted() && !file_.sync()))
        fail("nu poate fi scrisa: " + file_.errorText() + ".");
    crashStep("counted");
    file_.dropCachedPages();  // the cut reads the header just written
    recoverAppend();
}

bool DbfFile::pack() {
    if (locked()) fail("este in lucru si nu poate fi compactata acum.");
    if (!writable_) fail("poate fi doar citita (fisier protejat la scriere).");
    if (!writeRefusal_.isEmpty()) fail(writeRefusal_);
    exclusiveForRewrite(file_);
    lockStack_.push_back(true);
    try {
        refresh();
        // Nothing to remove: the rewrite would give the same records, and writing the
        // whole table again (seconds on a share) gains nothing.
        int64_t firstDeleted = -1;
        for (int64_t i = 0; i < rows_ && firstDeleted < 0; ++i)
            if (isDeleted(record(i))) firstDeleted = i;
        const int64_t exact = int64_t(header_.headerLength) + rows_ * header_.recordLength + 1;
        unsigned char end = 0;
        const bool whole = int64_t(header_.recordCount) == rows_ && file_.size() == exact &&
                           file_.readAt(exact - 1, &end, 1) == 1 && end == 0x1A;
        if (firstDeleted < 0 && whole) {
            dropLocks();
            return false;
        }
        // Deleted rows only in the last part (the usual week: rows of the working month):
        // the rows after the first deleted one move up in place, which writes that part
        // twice (journal and table) instead of the whole table once.
        if (firstDeleted >= 0 && whole && (rows_ - firstDeleted) * 2 < rows_) {
            compactInPlace(firstDeleted);
            dropLocks();
            lookups_.clear();
            lookupsWanted_.clear();
            readHeader(false);
            return true;
        }
        rewrite([&](RowChunks& rows) {
            std::string head(header_.headerLength, '\0');
            file_.readAt(0, head.data(), head.size());
            int64_t live = 0;
            for (int64_t i = 0; i < rows_; ++i)
                if (!isDeleted(record(i))) ++live;
            stampHeader(reinterpret_cast<unsigned char*>(head.data()), uint32_t(live));
            if (rows_ >= kLookupMinRows || marksEveryChange())
                put32(reinterpret_cast<unsigned char*>(head.data()) + kChangeMarkAt, mark_ + 1);
            rows = [this, next = int64_t(0)](std::string& chunk) mutable {
                const int rl = header_.recordLength;
                while (next < rows_ && chunk.size() < (size_t(4) << 20)) {
                    const unsigned char* r = record(next++);
                    if (!isDeleted(r)) chunk.append(reinterpret_cast<const char*>(r), size_t(rl));
                }
                return !chunk.empty();
            };
            return head;
        });
    } catch (...) {
        if (hasStaged()) rollback();  // a move in place that failed half-way is undone from its journal
        dropLocks();
        throw;
    }
    lockStack_.clear();
    lookups_.clear();
    map_.unmap();
    mapData_ = nullptr;
    mapLength_ = 0;
    file_.close();
    openFile();
    readHeader(false);
    return true;
}

void DbfFile::restructure(const std::vector<Field>& newFieldsIn, const std::vector<int>& source) {
    if (locked()) fail("este in lucru si nu poate fi restructurata acum.");
    if (!writable_) fail("poate fi doar citita (fisier protejat la scriere).");
    if (!writeRefusal_.isEmpty()) fail(writeRefusal_);
    exclusiveForRewrite(file_);
    lockStack_.push_back(true);
    try {
        refresh();
        Header nh;
        nh.fields = newFieldsIn;
        const bool memo = nh.hasMemo();
        nh.version = header_.version == kFoxPro ? kFoxPro : memo ? header_.version : kDbase3;
        nh.codepage = header_.codepage ? header_.codepage : kCodepage1250;
        nh.recordCount = 0;
        std::string head = buildHeader(nh);
        int64_t live = 0;
        int64_t next = 0;
        std::string rec(nh.recordLength, ' ');
        auto convert = [&](const Field& from, const unsigned char* src, const Field& to, unsigned char* dst) {
            if (from.type == to.type && (to.type == 'C' || to.type == 'D' || to.type == 'L' || to.type == 'M')) {
                std::memset(dst, ' ', size_t(to.width));
                std::memcpy(dst, src, size_t(std::min(from.width, to.width)));
                return;
            }
            if (from.type == to.type && from.width == to.width && from.decimals == to.decimals) {
                std::memcpy(dst, src, size_t(to.width));
                return;
            }
            Value v;
            if (from.type == 'N' || from.type == 'F') {
                int64_t i = 0;
                double d = 0;
                bool isInt = false;
                if (parseNumber(src, from.width, &i, &d, &isInt)) v = isInt ? Value::ofInt(i) : Value::ofReal(d);
            } else if (from.type == 'D') {
                char iso[10];
                if (parseDate(src, iso)) v = Value::ofText(std::string(iso, 10));
            } else if (from.type == 'L') {
                const int b = parseLogical(src[0]);
                if (b >= 0) v = Value::ofInt(b);
            } else {
                std::string t;
                appendText(textCode_, src, size_t(trimmedLength(src, from.width)), t);
                v = Value::ofText(t);
            }
            QString why;
            if (!encodeField(to, v, dst, &why))
                fail(QString("nu poate fi restructurata: la inregistrarea %1, coloana %2: %3.")
                         .arg(next)
                         .arg(to.name, why));
        };
        rewrite([&](RowChunks& rows) {
            live = rows_;
            stampHeader(reinterpret_cast<unsigned char*>(head.data()), uint32_t(live));
            if (rows_ >= kLookupMinRows || marksEveryChange())
                put32(reinterpret_cast<unsigned char*>(head.data()) + kChangeMarkAt, mark_ + 1);
            rows = [&](std::string& chunk) {
                while (next < rows_ && chunk.size() < (size_t(4) << 20)) {
                    const unsigned char* r = record(next++);
                    auto* out = reinterpret_cast<unsigned char*>(rec.data());
                    out[0] = r[0];
                    for (size_t k = 0; k < nh.fields.size(); ++k) {
                        const Field& to = nh.fields[k];
                        if (source[k] < 0) {
                            std::memset(out + to.offset, ' ', size_t(to.width));
                        } else {
                            const Field& from = header_.fields[size_t(source[k])];
                            convert(from, r + from.offset, to, out + to.offset);
                        }
                    }
                    chunk.append(rec);
                }
                return !chunk.empty();
            };
            return head;
        });
    } catch (...) {
        QFile::remove(path_ + ".new");
        dropLocks();
        throw;
    }
    lockStack_.clear();
    lookups_.clear();
    map_.unmap();
    mapData_ = nullptr;
    mapLength_ = 0;
    file_.close();
    openFile();
    readHeader(false);
}

void DbfFile::remove(const QString& path) {
    platform::File f;
    if (!f.open(path, platform::File::ReadWrite)) {
        if (!QFileInfo::exists(path)) throw StorageError(tableText(path) + " nu exista.");
        throw StorageError(tableText(path) + " nu poate fi stearsa: " + f.errorText() + ".");
    }
    DbfFile probe(path);
    probe.exclusiveForRewrite(f);
    const QString memo = sibling(path, {".dbt", ".fpt"});
    const QString index = sibling(path, {".mdx", ".cdx"});
    if (!QFile::remove(path)) {
        // A share that refuses to remove a file still open (the lock held here): closed
        // first, then tried again; the share also refuses while anybody else has it open.
        f.close();
        if (!removeRetrying(path)) throw StorageError(tableText(path) + " nu poate fi stearsa.");
    }
    if (!memo.isEmpty()) QFile::remove(memo);
    if (!index.isEmpty()) QFile::remove(index);
    QFile::remove(journalPath(path));
}

QString DbfFile::resolvePath(const QString& pathIn) {
    if (pathIn.isEmpty()) return pathIn;
    QString path = pathIn;
    if (QFileInfo::exists(path)) return platform::nameOnDisk(path);
    if (path.contains('\\')) {
        path.replace('\\', '/');
        if (QFileInfo::exists(path)) return platform::nameOnDisk(path);
    }
    const QFileInfo fi(path);
    QString parent = fi.path();
    const QString name = fi.fileName();
    if (name.isEmpty() || parent == path) return path;
    if (!QFileInfo::exists(parent)) {
        const QString resolved = resolvePath(parent);
        if (resolved == parent) return path;
        parent = resolved;
    }
    const QDir dir(parent);
    const auto entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return (parent == "/" ? "/" : parent + "/") + e;
    return (parent == "/" ? "/" : parent + "/") + name;
}

}  // namespace focuvia::dbf
