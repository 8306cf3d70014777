// The ".VX3" container: parallel level-9 writer and a bounded streaming reader.
#include "periods/import/Vx3Archive.h"

#include "core/Platform.h"

#include "core/Cp1250.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <zlib.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace focuvia::vx3 {

namespace {

constexpr int kWindow = 32768;            // deflate's window: the dictionary of each block
constexpr qint64 kMinEntryBytes = 4 + 1 + 4 + 8;  // L, one name byte, S, the smallest zlib stream
// Deflate cannot expand better than about 1032:1; anything claiming more is damaged.
constexpr qint64 kMaxRatio = 1032;

void putInt32(QByteArray& out, qint64 v) {
    const quint32 u = quint32(qint32(v));
    const char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
    out.append(b, 4);
}

// ---------------------------------------------------------------- output file

// How far the archive being written has reached its file, for the reader that follows it.
class Published {
public:
    void advance(qint64 n) {
        {
            std::lock_guard<std::mutex> lock(m_);
            written_ += n;
        }
        cv_.notify_all();
    }
    void close(bool failed) {
        {
            std::lock_guard<std::mutex> lock(m_);
            closed_ = true;
            failed_ = failed;
        }
        cv_.notify_all();
    }
    // Waits until more than `at` bytes are in the file or the writer is done; the bytes
    // there, -1 when the writer failed.
    qint64 waitPast(qint64 at) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return written_ > at || closed_; });
        return failed_ ? -1 : written_;
    }
    // The final size once the writer is done; -1 when it failed.
    qint64 waitClosed() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return closed_; });
        return failed_ ? -1 : written_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    qint64 written_ = 0;
    bool closed_ = false, failed_ = false;
};

// Written without a buffer of its own: what write() returns from is in the file, where the
// following reader finds it (the deflated blocks are large enough on their own).
class OutFile {
public:
    OutFile(const QString& path, Published* published) : f_(path), published_(published) {
        if (!f_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw ArchiveError(QStringLiteral("Nu pot crea arhiva %1: %2").arg(path, f_.errorString()));
    }
    void write(const char* data, qint64 n) {
        while (n > 0) {
            const qint64 w = f_.write(data, n);
            if (w <= 0)
                throw ArchiveError(QStringLiteral("Eroare la scrierea arhivei %1: %2").arg(f_.fileName(), f_.errorString()));
            data += w;
            n -= w;
            if (published_) published_->advance(w);
        }
    }
    void write(const QByteArray& b) { write(b.constData(), b.size()); }
    void close() {
        if (!f_.flush())
            throw ArchiveError(QStringLiteral("Eroare la scrierea arhivei %1: %2").arg(f_.fileName(), f_.errorString()));
        f_.close();
        if (f_.error() != QFileDevice::NoError)
            throw ArchiveError(QStringLiteral("Eroare la scrierea arhivei %1: %2").arg(f_.fileName(), f_.errorString()));
    }

private:
    QFile f_;
    Published* published_;
};

// ---------------------------------------------------------------- parallel deflate

// The cores this process may run on (a program started under taskset gets fewer than the
// machine has; more threads than that only take turns).
int usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// One block of a file: its 32 KiB dictionary followed by its data, and what it became.
struct Job {
    std::vector<unsigned char> buf;  // dictionary then data
    size_t dictLen = 0;
    bool last = false;
    std::vector<unsigned char> out;
    uLong adler = 1;                 // Adler-32 of the data part
    uLong dataLen = 0;
    bool done = false;
    bool failed = false;
};

class DeflatePool {
public:
    DeflatePool(int threads, int level) : level_(level) {
        if (threads <= 0) threads = usableCores();
        threads_ = threads;
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }
    ~DeflatePool() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto& t : workers_) t.join();
    }
    int threads() const { return threads_; }

    void submit(const std::shared_ptr<Job>& job) {
        {
            std::lock_guard<std::mutex> lock(m_);
            queue_.push_back(job);
        }
        cv_.notify_one();
    }
    void wait(const std::shared_ptr<Job>& job) {
        std::unique_lock<std::mutex> lock(m_);
        doneCv_.wait(lock, [&] { return job->done; });
    }

private:
    void work() {
        z_stream z{};
        bool ready = deflateInit2(&z, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (stop_ && queue_.empty()) break;
                job = queue_.front();
                queue_.pop_front();
            }
            const bool ok = ready && run(z, *job);
            {
                std::lock_guard<std::mutex> lock(m_);
                job->failed = !ok;
                job->done = true;
            }
            doneCv_.notify_all();
        }
        if (ready) deflateEnd(&z);
    }

    static bool run(z_stream& z, Job& job) {
        if (deflateReset(&z) != Z_OK) return false;
        if (job.dictLen > 0 && deflateSetDictionary(&z, job.buf.data(), uInt(job.dictLen)) != Z_OK) return false;
        const unsigned char* data = job.buf.data() + job.dictLen;
        const size_t len = job.buf.size() - job.dictLen;
        job.dataLen = uLong(len);
        job.adler = adler32(adler32(0L, Z_NULL, 0), data, uInt(len));
        job.out.resize(deflateBound(&z, uLong(len)) + 64);
        z.next_in = const_cast<unsigned char*>(data);
        z.avail_in = uInt(len);
        size_t produced = 0;
        const int flush = job.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            if (produced == job.out.size()) job.out.resize(job.out.size() * 2);
            z.next_out = job.out.data() + produced;
            z.avail_out = uInt(job.out.size() - produced);
            const int rc = deflate(&z, flush);
            produced = job.out.size() - z.avail_out;
            if (rc == Z_STREAM_END) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
            if (!job.last && z.avail_in == 0 && z.avail_out > 0) break;  // sync flush complete
        }
        job.out.resize(produced);
        return true;
    }

    int level_;
    int threads_ = 1;
    std::vector<std::thread> workers_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::mutex m_;
    std::condition_variable cv_, doneCv_;
    bool stop_ = false;
};

// Deflates `size` bytes delivered by `read` into one zlib stream handed to `put`.
// read(buffer, n) must fill exactly n bytes or throw.
void deflateStream(DeflatePool& pool, qint64 size, int blockSize,
                   const std::function<void(unsigned char*, qint64)>& read,
                   const std::function<void(const char*, qint64)>& put) {
    static const char header[2] = {char(0x78), char(0xDA)};
    put(header, 2);
    const qint64 inFlightMax = qint64(pool.threads()) * 3;
    std::deque<std::shared_ptr<Job>> pending;
    std::vector<unsigned char> dict;   // last 32 KiB of the previous block
    qint64 offset = 0;
    uLong adler = adler32(0L, Z_NULL, 0);
    bool submittedLast = false;

    auto drainFront = [&] {
        auto job = pending.front();
        pending.pop_front();
        pool.wait(job);
        if (job->failed) throw ArchiveError(QStringLiteral("Eroare de compresie (zlib)."));
        put(reinterpret_cast<const char*>(job->out.data()), qint64(job->out.size()));
        adler = adler32_combine(adler, job->adler, z_off_t(job->dataLen));
    };

    while (!submittedLast) {
        if (qint64(pending.size()) >= inFlightMax) {
            drainFront();
            continue;
        }
        const qint64 n = std::min<qint64>(blockSize, size - offset);
        auto job = std::make_shared<Job>();
        job->dictLen = dict.size();
        job->buf.resize(dict.size() + size_t(n));
        if (!dict.empty()) std::memcpy(job->buf.data(), dict.data(), dict.size());
        if (n > 0) read(job->buf.data() + job->dictLen, n);
        offset += n;
        job->last = offset >= size;
        const size_t keep = std::min<size_t>(kWindow, job->buf.size());
        dict.assign(job->buf.end() - keep, job->buf.end());
        submittedLast = job->last;
        pending.push_back(job);
        pool.submit(job);
    }
    while (!pending.empty()) drainFront();
    const char trailer[4] = {char((adler >> 24) & 0xFF), char((adler >> 16) & 0xFF), char((adler >> 8) & 0xFF),
                             char(adler & 0xFF)};
    put(trailer, 4);
}

// ---------------------------------------------------------------- reader

// Where the reader takes its bytes from.
class Source {
public:
    virtual ~Source() = default;
    // Up to n bytes; 0 at the end; -1 on a read error.
    virtual qint64 read(unsigned char* buf, qint64 n) = 0;
    // The archive's size; -1 while it is still being written.
    virtual qint64 size() const = 0;
    // The size once known for good (waits for a writer still at work); -1 on failure.
    virtual qint64 finalSize() { return size(); }
};

class FileSource : public Source {
public:
    explicit FileSource(QFile& f) : f_(f) {}
    qint64 read(unsigned char* buf, qint64 n) override { return f_.read(reinterpret_cast<char*>(buf), n); }
    qint64 size() const override { return f_.size(); }

private:
    QFile& f_;
};

// The archive file as a writer in this process makes it: every byte is read from the
// file, and only once the writer reports it there.
class FollowingSource : public Source {
public:
    FollowingSource(const QString& path, Published& published) : path_(path), published_(published) {}
    qint64 read(unsigned char* buf, qint64 n) override {
        const qint64 there = published_.waitPast(pos_);
        if (there < 0) return -1;
        if (!f_.isOpen() && !f_.open(path_, platform::File::ReadOnly)) return -1;
        const qint64 k = std::min(n, there - pos_);
        if (k <= 0) return 0;
        const int64_t got = f_.readAt(pos_, buf, size_t(k));
        if (got <= 0) return -1;
        pos_ += got;
        return got;
    }
    qint64 size() const override { return -1; }
    qint64 finalSize() override {
        const qint64 closed = published_.waitClosed();
        if (closed < 0) return -1;
        if (!f_.isOpen() && !f_.open(path_, platform::File::ReadOnly)) return -1;
        // What the file holds, not what the writer believes it wrote.
        return f_.size();
    }

private:
    QString path_;
    Published& published_;
    platform::File f_;
    qint64 pos_ = 0;
};

class MemorySource : public Source {
public:
    explicit MemorySource(const QByteArray& b) : b_(b) {}
    qint64 read(unsigned char* buf, qint64 n) override {
        const qint64 k = std::min<qint64>(n, b_.size() - pos_);
        if (k > 0) std::memcpy(buf, b_.constData() + pos_, size_t(k));
        pos_ += std::max<qint64>(k, 0);
        return std::max<qint64>(k, 0);
    }
    qint64 size() const override { return b_.size(); }

private:
    const QByteArray& b_;
    qint64 pos_ = 0;
};

// What the reader does with each entry.
class Sink {
public:
    virtual ~Sink() = default;
    // false refuses the entry (the message in error).
    virtual bool begin(const EntryInfo& e, QString& error) = 0;
    virtual bool write(const unsigned char* data, qint64 n, QString& error) = 0;
    virtual bool end(QString& error) = 0;
    virtual void abort() {}
};

class NullSinkImpl : public Sink {
public:
    bool begin(const EntryInfo&, QString&) override { return true; }
    bool write(const unsigned char*, qint64, QString&) override { return true; }
    bool end(QString&) override { return true; }
};

class Reader {
public:
    Reader(Source& src, const ReadLimits& limits) : src_(src), limits_(limits), in_(1 << 20), out_(1 << 20) {}

    ReadResult run(Sink& sink, const EntryProgress& progress) {
        ReadResult r;
        try {
            // An archive still being written has no size yet: the bounds that need it wait
            // for the end, where its whole length is held against what was read.
            qint64 total = src_.size();
            const bool known = total >= 0;
            const qint64 n = readInt32();
            r.count = int(std::max<qint64>(n, 0));
            if (n < 0) fail(QStringLiteral("numarul de fisiere din arhiva este negativ (%1)").arg(n));
            if (known && n > (total - 4) / kMinEntryBytes)
                fail(QStringLiteral("arhiva declara %1 fisiere, mai multe decat incap in ea").arg(n));
            qint64 declared = 0;
            QSet<QString> names;
            for (qint64 k = 0; k < n; ++k) {
                if (progress) progress(int(k), int(n));
                if (known && consumed_ >= total)
                    fail(QStringLiteral("arhiva declara %1 fisiere, dar cuprinde doar %2").arg(n).arg(k));
                EntryInfo e = readEntryHeader(k);
                const QString key = e.fileName.toLower();
                if (names.contains(key))
                    fail(QStringLiteral("arhiva cuprinde de doua ori fisierul %1 (numele se compara fara "
                                        "deosebire intre litere mari si mici)")
                             .arg(e.fileName));
                names.insert(key);
                declared += e.size;
                if (declared > limits_.maxTotal)
                    fail(QStringLiteral("fisierele din arhiva ar ocupa mai mult de %1 octeti").arg(limits_.maxTotal));
                if (limits_.freeSpace >= 0 && declared > limits_.freeSpace)
                    fail(QStringLiteral("fisierele din arhiva ar ocupa mai mult decat spatiul liber al discului "
                                        "(%1 octeti)")
                             .arg(limits_.freeSpace));
                const qint64 rest = total - consumed_;
                if (known && e.size > rest * kMaxRatio + 1024)
                    fail(QStringLiteral("fisierul %1 declara %2 octeti, mai mult decat poate contine arhiva")
                             .arg(e.name).arg(e.size));
                QString err;
                if (!sink.begin(e, err)) fail(err);
                inflateEntry(e, sink);
                if (!sink.end(err)) fail(err);
                r.entries << e;
            }
            r.declaredTotal = declared;
            if (!known) total = src_.finalSize();
            if (total < 0) fail(QStringLiteral("eroare la citirea arhivei"));
            if (consumed_ < total) {
                // Bytes after the last entry: another whole entry means the count is wrong
                // (the rest would be dropped); anything else is padding a copy added.
                const qint64 extra = total - consumed_;
                if (wholeEntryFollows(n))
                    fail(QStringLiteral("arhiva declara %1 fisiere, dar cuprinde mai multe").arg(n));
                r.extraBytes = extra;
                r.warning = QStringLiteral("Arhiva are %1 octeti in plus la sfarsit, dupa ultimul fisier.").arg(extra);
            }
            r.ok = true;
        } catch (const ArchiveError& e) {
            sink.abort();
            r.error = e.message();
        }
        return r;
    }

private:
    [[noreturn]] static void fail(const QString& why) { throw ArchiveError(why); }

    bool fill() {
        if (pos_ < len_) return true;
        const qint64 got = src_.read(in_.data(), qint64(in_.size()));
        if (got < 0) fail(QStringLiteral("eroare la citirea arhivei"));
        pos_ = 0;
        len_ = size_t(got);
        return got > 0;
    }
    void readExact(unsigned char* dst, qint64 n) {
        while (n > 0) {
            if (!fill()) fail(QStringLiteral("arhiva este trunchiata"));
            const size_t k = std::min<size_t>(size_t(n), len_ - pos_);
            std::memcpy(dst, in_.data() + pos_, k);
            pos_ += k;
            consumed_ += qint64(k);
            dst += k;
            n -= qint64(k);
        }
    }
    qint64 readInt32() {
        unsigned char b[4];
        readExact(b, 4);
        return qint32(quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24));
    }

    EntryInfo readEntryHeader(qint64 k) {
        const qint64 l = readInt32();
        if (l <= 0 || l > kMaxNameLength)
            fail(QStringLiteral("lungimea numelui fisierului %1 este gresita (%2)").arg(k + 1).arg(l));
        QByteArray name(int(l), Qt::Uninitialized);
        readExact(reinterpret_cast<unsigned char*>(name.data()), l);
        EntryInfo e;
        e.name = decodeName(name);
        e.fileName = safeEntryName(e.name);
        if (e.fileName.isEmpty()) fail(QStringLiteral("nume de fisier nepermis in arhiva: \"%1\"").arg(e.name));
        e.size = readInt32();
        if (e.size < 0) fail(QStringLiteral("fisierul %1 are o marime negativa (%2)").arg(e.fileName).arg(e.size));
        return e;
    }

    void inflateEntry(const EntryInfo& e, Sink& sink) {
        z_stream z{};
        if (inflateInit(&z) != Z_OK) fail(QStringLiteral("zlib nu poate fi pornit"));
        struct End { z_stream* z; ~End() { inflateEnd(z); } } guard{&z};
        qint64 produced = 0;
        for (;;) {
            if (pos_ >= len_ && !fill()) fail(QStringLiteral("arhiva este trunchiata in fisierul %1").arg(e.fileName));
            z.next_in = in_.data() + pos_;
            z.avail_in = uInt(len_ - pos_);
            z.next_out = out_.data();
            z.avail_out = uInt(out_.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            const size_t used = (len_ - pos_) - z.avail_in;
            pos_ += used;
            consumed_ += qint64(used);
            const qint64 got = qint64(out_.size() - z.avail_out);
            if (got > 0) {
                produced += got;
                if (produced > e.size)
                    fail(QStringLiteral("fisierul %1 are mai mult de %2 octeti").arg(e.fileName).arg(e.size));
                QString err;
                if (!sink.write(out_.data(), got, err)) fail(err);
            }
            if (rc == Z_STREAM_END) break;
            if (rc == Z_BUF_ERROR && z.avail_in == 0) continue;  // needs more input
            if (rc != Z_OK)
                fail(QStringLiteral("datele fisierului %1 sunt deteriorate (%2)")
                         .arg(e.fileName, QString::fromLatin1(z.msg ? z.msg : "zlib")));
        }
        if (produced != e.size)
            fail(QStringLiteral("fisierul %1 are %2 octeti in loc de %3").arg(e.fileName).arg(produced).arg(e.size));
    }

    // Whether the bytes left after the declared entries read as one more whole entry.
    bool wholeEntryFollows(qint64 index) {
        NullSinkImpl none;
        try {
            EntryInfo e = readEntryHeader(index);
            inflateEntry(e, none);
            return true;
        } catch (const ArchiveError&) {
            return false;
        }
    }

    Source& src_;
    ReadLimits limits_;
    std::vector<unsigned char> in_, out_;
    size_t pos_ = 0, len_ = 0;
    qint64 consumed_ = 0;
};

using NullSink = NullSinkImpl;

class FolderSink : public Sink {
public:
    explicit FolderSink(const QString& folder) : folder_(folder) {}
    bool begin(const EntryInfo& e, QString& error) override {
        // A file whose name differs only in case is the same file for the program.
        const QDir dir(folder_);
        for (const QString& existing : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (existing.compare(e.fileName, Qt::CaseInsensitive) == 0 && existing != e.fileName)
                QFile::remove(dir.filePath(existing));
        }
        f_.setFileName(dir.filePath(e.fileName));
        if (!f_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = QStringLiteral("nu pot crea fisierul %1: %2").arg(f_.fileName(), f_.errorString());
            return false;
        }
        return true;
    }
    bool write(const unsigned char* data, qint64 n, QString& error) override {
        while (n > 0) {
            const qint64 w = f_.write(reinterpret_cast<const char*>(data), n);
            if (w <= 0) {
                error = QStringLiteral("eroare la scrierea fisierului %1: %2").arg(f_.fileName(), f_.errorString());
                return false;
            }
            data += w;
            n -= w;
        }
        return true;
    }
    bool end(QString& error) override {
        const bool ok = f_.flush();
        f_.close();
        if (!ok || f_.error() != QFileDevice::NoError) {
            error = QStringLiteral("eroare la scrierea fisierului %1: %2").arg(f_.fileName(), f_.errorString());
            return false;
        }
        return true;
    }
    void abort() override {
        if (f_.isOpen()) f_.close();
    }

private:
    QString folder_;
    QFile f_;
};

class CallbackSink : public Sink {
public:
    explicit CallbackSink(const std::function<void(const EntryInfo&, const QByteArray&)>& cb) : cb_(cb) {}
    bool begin(const EntryInfo& e, QString&) override {
        cur_ = e;
        data_.clear();
        return true;
    }
    bool write(const unsigned char* data, qint64 n, QString&) override {
        data_.append(reinterpret_cast<const char*>(data), n);
        return true;
    }
    bool end(QString&) override {
        if (cb_) cb_(cur_, data_);
        return true;
    }

private:
    const std::function<void(const EntryInfo&, const QByteArray&)>& cb_;
    EntryInfo cur_;
    QByteArray data_;
};

ReadResult readFile(const QString& archivePath, const ReadLimits& limits, Sink& sink, const EntryProgress& progress) {
    QFile f(archivePath);
    if (!f.open(QIODevice::ReadOnly)) {
        ReadResult r;
        r.error = QStringLiteral("nu pot deschide arhiva %1: %2").arg(archivePath, f.errorString());
        return r;
    }
    FileSource src(f);
    Reader reader(src, limits);
    return reader.run(sink, progress);
}

}  // namespace

// ---------------------------------------------------------------- public

QByteArray encodeName(const QString& name) {
    // A character outside the code page would come out as "?", which no file system of
    // the office accepts in a name.
    QByteArray out = cp1250::encode(name);
    out.replace('?', '_');
    return out;
}

QString decodeName(const QByteArray& bytes) { return cp1250::decode(bytes); }

QString safeEntryName(const QString& storedName) {
    const qsizetype cut = std::max(storedName.lastIndexOf(u'/'), storedName.lastIndexOf(u'\\'));
    const QString name = storedName.mid(cut + 1);
    if (name.isEmpty() || name == u"." || name == u"..") return {};
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0xFFFD || u == u':') return {};
    }
    // Nor a name a Windows folder cannot hold (CON, AUX.TXT, "NOTE."): an archive made on
    // one system is opened on the other.
    if (!platform::portableFileName(name)) return {};
    return name;
}

QByteArray compress(const QByteArray& data, const WriteOptions& options) {
    DeflatePool pool(options.threads, options.level);
    QByteArray out;
    qint64 offset = 0;
    deflateStream(
        pool, data.size(), std::max(options.blockSize, kWindow),
        [&](unsigned char* buf, qint64 n) {
            std::memcpy(buf, data.constData() + offset, size_t(n));
            offset += n;
        },
        [&](const char* p, qint64 n) { out.append(p, n); });
    return out;
}

namespace {

// The archive of the entries into archivePath; each write reported to published.
void writeEntries(const QList<EntrySource>& entries, const QString& archivePath, const WriteOptions& options,
                  const EntryProgress& progress, Published* published) {
    DeflatePool pool(options.threads, options.level);
    OutFile out(archivePath, published);
    QByteArray head;
    putInt32(head, entries.size());
    out.write(head);
    const int blockSize = std::max(options.blockSize, kWindow);
    for (int i = 0; i < entries.size(); ++i) {
        if (progress) progress(i, int(entries.size()));
        const EntrySource& e = entries[i];
        if (e.size > kMaxEntrySize)
            throw ArchiveError(QStringLiteral("Fisierul %1 este prea mare pentru arhiva (%2 octeti).").arg(e.name).arg(e.size));
        const QByteArray name = encodeName(e.name);
        QByteArray entry;
        putInt32(entry, name.size());
        entry.append(name);
        putInt32(entry, e.size);
        out.write(entry);
        qint64 at = 0;
        deflateStream(
            pool, e.size, blockSize,
            [&](unsigned char* buf, qint64 n) {
                e.read(at, buf, n);
                at += n;
            },
            [&](const char* p, qint64 n) { out.write(p, n); });
        if (e.finished) e.finished();
    }
    out.close();
}

// A file read from its start as an entry: the size it has when the entry begins.
EntrySource fileEntry(const QString& path) {
    auto in = std::make_shared<QFile>(path);
    if (!in->open(QIODevice::ReadOnly))
        throw ArchiveError(QStringLiteral("Nu pot citi fisierul %1: %2").arg(path, in->errorString()));
    EntrySource e;
    e.name = QFileInfo(path).fileName();
    e.size = in->size();
    e.read = [in, path](qint64, unsigned char* buf, qint64 n) {
        qint64 got = 0;
        while (got < n) {
            const qint64 r = in->read(reinterpret_cast<char*>(buf) + got, n - got);
            if (r <= 0) throw ArchiveError(QStringLiteral("Fisierul %1 s-a schimbat in timpul salvarii.").arg(path));
            got += r;
        }
    };
    e.finished = [in, path] {
        char probe;
        if (in->read(&probe, 1) > 0)
            throw ArchiveError(QStringLiteral("Fisierul %1 s-a schimbat in timpul salvarii.").arg(path));
        in->close();
    };
    return e;
}

}  // namespace

void writeArchive(const QStringList& files, const QString& archivePath, const WriteOptions& options,
                  const EntryProgress& progress) {
    QList<EntrySource> entries;
    for (const QString& f : files) entries << fileEntry(f);
    writeEntries(entries, archivePath, options, progress, nullptr);
}

ReadResult writeArchiveVerified(const QList<EntrySource>& entries, const QString& archivePath,
                                const WriteOptions& options, const EntryProgress& progress) {
    Published published;
    ReadResult checked;
    std::thread reader([&] {
        FollowingSource src(archivePath, published);
        NullSinkImpl none;
        Reader r(src, ReadLimits{});
        checked = r.run(none, {});
    });
    try {
        writeEntries(entries, archivePath, options, progress, &published);
    } catch (...) {
        published.close(true);
        reader.join();
        throw;
    }
    published.close(false);
    reader.join();
    return checked;
}

qint64 freeSpaceAt(const QString& folder) {
    // The folder may not exist yet: the disk it would be made on.
    QFileInfo fi(QFileInfo(folder).absoluteFilePath());
    while (!fi.exists() && !fi.isRoot() && fi.absoluteFilePath() != fi.absolutePath()) fi = QFileInfo(fi.absolutePath());
    const QStorageInfo st(fi.absoluteFilePath());
    // A file system that says it has no blocks at all (some network-share clients) does
    // not know its room: that is no full disk.
    if (!st.isValid() || st.bytesTotal() <= 0) return -1;
    return st.bytesAvailable();
}

ReadResult unpack(const QString& archivePath, const QString& targetFolder, const ReadLimits& limitsIn,
                  const EntryProgress& progress) {
    // The whole archive is read once without writing: a refused archive leaves the target
    // as it was, and the sizes it declares are held against the room on the target's disk.
    ReadLimits limits = limitsIn;
    if (limits.freeSpace < 0) limits.freeSpace = freeSpaceAt(targetFolder);
    ReadResult checked = verify(archivePath, limits);
    if (!checked.ok) return checked;
    if (!QDir().mkpath(targetFolder)) {
        ReadResult r;
        r.error = QStringLiteral("nu pot crea folderul %1").arg(targetFolder);
        return r;
    }
    limits.freeSpace = -1;  // already held against the disk; what is written now only fills it
    FolderSink sink(targetFolder);
    return readFile(archivePath, limits, sink, progress);
}

ReadResult unpackFresh(const QString& archivePath, const QString& targetFolder, const ReadLimits& limitsIn,
                       const EntryProgress& progress) {
    ReadLimits limits = limitsIn;
    if (limits.freeSpace < 0) limits.freeSpace = freeSpaceAt(targetFolder);
    FolderSink sink(targetFolder);
    return readFile(archivePath, limits, sink, progress);
}

ReadResult verify(const QString& archivePath, const ReadLimits& limits) {
    NullSink sink;
    return readFile(archivePath, limits, sink, {});
}

ReadResult readBytes(const QByteArray& archive, const ReadLimits& limits,
                     const std::function<void(const EntryInfo&, const QByteArray&)>& sink) {
    MemorySource src(archive);
    Reader reader(src, limits);
    CallbackSink cb(sink);
    return reader.run(cb, {});
}

}  // namespace focuvia::vx3
