// Local headers are written with zero sizes and filled in when the entry ends, so the
// file needs no data descriptors; the central directory follows the last entry.
#include "reports/xlsx/ZipStream.h"

#include "reports/xlsx/XlsxTemplate.h"

#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <zlib.h>
#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace focuvia::xlsx {

namespace {
constexpr size_t kChunk = 256 * 1024;
constexpr size_t kPiece = 64 * 1024;  // what the writer hands to the packing thread at a time
constexpr size_t kWaiting = 4;  // pieces handed to the packing thread and not yet packed

// A failure on the packing thread, reported to the writer by its next call.
struct WorkerFailure {
    QString why;
};

// Zip fields are little-endian on every machine: le16 of 0x0800 appends the bytes 00 08, le32 of
// 0x04034b50 appends 50 4b 03 04.
void le16(std::string& b, uint16_t v) { b += char(v & 0xff); b += char(v >> 8); }
void le32(std::string& b, uint32_t v) { for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xff); }

// A new file only (never over an existing one), not inherited by programs started meanwhile.
// On Windows: the wide path (names with ș and ț) and binary mode, shared with readers.
int createNew(const QString& path) {
#ifdef _WIN32
    int fd = -1;
    if (_wsopen_s(&fd, reinterpret_cast<const wchar_t*>(path.utf16()),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE) != 0)
        return -1;
    return fd;
#else
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

// Writes n bytes at offset; the file position (the end, where the stream appends) stays.
bool writeAt(int fd, const char* data, size_t n, uint64_t offset) {
#ifdef _WIN32
    const long long here = _telli64(fd);
    if (here < 0 || _lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return false;
    const bool ok = _write(fd, data, unsigned(n)) == int(n);
    // Seeking back may change errno, which the caller reports when the write failed.
    const int saved = errno;
    if (_lseeki64(fd, here, SEEK_SET) < 0) return false;
    errno = saved;
    return ok;
#else
    return ::pwrite(fd, data, n, off_t(offset)) == ssize_t(n);
#endif
}
}  // namespace

ZipStream::ZipStream(const QString& path) : path_(path) {
    if (QFile::exists(path)) throw XlsxError(QString("\rFisierul %1 exista deja.").arg(path));
    fd_ = createNew(path);
    if (fd_ < 0)
        throw XlsxError(QString("\rNu pot scrie fisierul %1:\r%2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // DOS time packs hours, minutes and two-second units: 13:45:30 gives 26624 + 1440 + 15 =
    // 28079.
    dosTime_ = uint16_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    // Years count from 1980, so an earlier clock is raised to 1980 to avoid a negative value.
    // 2024-03-15 gives 22528 + 96 + 15 = 22639.
    dosDate_ = uint16_t(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
    outBuf_.reserve(kChunk * 2);
}

ZipStream::~ZipStream() {
    if (!finished_) discard();
}

// The packing thread uses z_ and fd_, so it is joined before either is released. After a
// successful finish() fd_ is -1, so a later call leaves the completed file in place.
void ZipStream::discard() {
    stopWorker();
    if (z_) {
        deflateEnd(static_cast<z_stream*>(z_));
        delete static_cast<z_stream*>(z_);
        z_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        QFile::remove(path_);
    }
    finished_ = true;
}

void ZipStream::fail(const QString& why) {
    // discard() joins the packing thread, which that thread cannot do to itself. There the reason
    // travels as an exception to work(), which stores it for the writer's next hand() or drain().
    if (std::this_thread::get_id() == workerId_) throw WorkerFailure{why};
    discard();
    throw XlsxError(QString("\rNu pot scrie fisierul %1:\r%2").arg(path_, why));
}

void ZipStream::flushOut() {
    size_t done = 0;
    while (done < outBuf_.size()) {
        // write may accept fewer bytes than offered, so the loop goes on from done; a call
        // interrupted by a signal is repeated.
        const ssize_t n = ::write(fd_, outBuf_.data() + done, outBuf_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(QString::fromLocal8Bit(std::strerror(errno)));
        done += size_t(n);
    }
    outBuf_.clear();
}

void ZipStream::out(const void* p, size_t n) {
    outBuf_.append(static_cast<const char*>(p), n);
    // Bytes still waiting in outBuf_ are counted too, so an offset taken from position_ is right
    // without a flush.
    position_ += n;
    if (outBuf_.size() >= kChunk) flushOut();
}

void ZipStream::begin(const std::string& name, int level) {
    if (fd_ < 0 || inEntry_) fail("intrare neterminata");
    Entry e;
    e.name = name;
    e.offset = position_;
    e.crc = uint32_t(crc32(0, nullptr, 0));
    std::string h;
    le32(h, 0x04034b50);
    le16(h, 20);
    le16(h, 0x0800);  // names in UTF-8
    le16(h, 8);       // deflate
    le16(h, dosTime_);
    le16(h, dosDate_);
    le32(h, 0);  // crc, sizes: filled in by end()
    le32(h, 0);
    le32(h, 0);
    le16(h, uint16_t(name.size()));
    le16(h, 0);
    h += name;
    out(h.data(), h.size());
    auto* z = new z_stream{};
    // Negative window bits select raw deflate, without zlib's own header and trailer, as zip
    // entries require. z_ is set only after success, so discard() never ends a stream that was not
    // initialised.
    if (deflateInit2(z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete z;
        fail("zlib");
    }
    z_ = z;
    entries_.push_back(std::move(e));
    inEntry_ = true;
    inBuf_.clear();
}

// Runs on the packing thread for queued pieces and on the caller's for the last one. The two never
// overlap, because end() drains the queue first; z_, outBuf_ and the entry's totals therefore need
// no lock here.
void ZipStream::deflateSome(const std::string& bytes, bool last) {
    auto* z = static_cast<z_stream*>(z_);
    Entry& e = entries_.back();
    e.crc = uint32_t(crc32(e.crc, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
    e.size += bytes.size();
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z->avail_in = uInt(bytes.size());
    unsigned char buf[65536];
    int rc;
    do {
        z->next_out = buf;
        z->avail_out = sizeof buf;
        rc = deflate(z, last ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) fail("zlib");
        const size_t made = sizeof buf - z->avail_out;
        e.compressed += made;
        out(buf, made);
    } while (z->avail_out == 0 || (last && rc != Z_STREAM_END));
}

void ZipStream::work() {
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        std::string piece = std::move(queue_.front());
        queue_.pop_front();
        // While the lock is released the piece is no longer queued but not yet packed; busy_ keeps
        // drain() waiting through that gap.
        busy_ = true;
        // After a failure pieces are still taken off the queue, only not packed, so drain() sees
        // it become empty and can report the error.
        const bool failed = !workerError_.isEmpty();
        lock.unlock();
        QString why;
        if (!failed) {
            try {
                deflateSome(piece, false);
            } catch (const WorkerFailure& f) {
                why = f.why;
            }
        }
        lock.lock();
        if (!why.isEmpty()) workerError_ = why;
        busy_ = false;
        cv_.notify_all();
    }
}

void ZipStream::hand(std::string&& piece) {
    if (!worker_.joinable()) {
        stop_ = false;
        worker_ = std::thread([this] { work(); });
        // Stored before the first piece is queued under m_, so the packing thread sees its own id
        // when fail() compares it.
        workerId_ = worker_.get_id();
    }
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return queue_.size() < kWaiting || !workerError_.isEmpty(); });
    if (!workerError_.isEmpty()) {
        const QString why = workerError_;
        // fail() leads to stopWorker(), which locks m_ itself; keeping the lock here would
        // deadlock.
        lock.unlock();
        fail(why);
    }
    queue_.push_back(std::move(piece));
    cv_.notify_all();
}

// Waits until every piece handed over is packed; a failure there is reported here.
void ZipStream::drain() {
    if (!worker_.joinable()) return;
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return queue_.empty() && !busy_; });
    if (!workerError_.isEmpty()) {
        const QString why = workerError_;
        lock.unlock();
        fail(why);
    }
}

void ZipStream::stopWorker() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(m_);
        stop_ = true;
        queue_.clear();
    }
    cv_.notify_all();
    worker_.join();
    // The system may give a finished thread's id to a new one; the empty id matches no running
    // thread.
    workerId_ = std::thread::id();
}

void ZipStream::write(std::string_view bytes) {
    if (!inEntry_) fail("nicio intrare deschisa");
    inBuf_.append(bytes.data(), bytes.size());
    if (inBuf_.size() >= kPiece) {
        // A piece is whatever has gathered: 60 KiB waiting plus a write of 10 KiB makes one of 70
        // KiB. The swap leaves the reserved storage in inBuf_ for the next bytes.
        std::string piece;
        piece.reserve(kPiece + 4096);
        piece.swap(inBuf_);
        hand(std::move(piece));
    }
}

void ZipStream::end() {
    if (!inEntry_) fail("nicio intrare deschisa");
    drain();
    // Needed even when inBuf_ is empty, since this call closes the deflate stream.
    deflateSome(inBuf_, true);
    inBuf_.clear();
    auto* z = static_cast<z_stream*>(z_);
    deflateEnd(z);
    delete z;
    z_ = nullptr;
    inEntry_ = false;
    const Entry& e = entries_.back();
    // 0xffffffff in these 32-bit fields is the zip64 marker, so one less is the largest value
    // allowed. Checking position_ here also guarantees that the next entry's offset fits.
    if (e.size > 0xfffffffeu || e.compressed > 0xfffffffeu || position_ > 0xfffffffeu) fail("fisier prea mare");
    // The local header may still be in outBuf_; flushed after the patch, its zeros would overwrite
    // the real values.
    flushOut();
    std::string patch;
    le32(patch, e.crc);
    le32(patch, uint32_t(e.compressed));
    le32(patch, uint32_t(e.size));
    // The crc starts 14 bytes into the local header, after the 4-byte signature and five 2-byte
    // fields; both sizes follow it, compressed first.
    if (!writeAt(fd_, patch.data(), patch.size(), e.offset + 14))
        fail(QString::fromLocal8Bit(std::strerror(errno)));
}

void ZipStream::finish() {
    if (fd_ < 0 || inEntry_) fail("intrare neterminata");
    stopWorker();
    const uint64_t dirStart = position_;
    for (const Entry& e : entries_) {
        std::string h;
        le32(h, 0x02014b50);
        le16(h, 0x031e);  // made by: Unix, 3.0
        le16(h, 20);
        le16(h, 0x0800);
        le16(h, 8);
        le16(h, dosTime_);
        le16(h, dosDate_);
        le32(h, e.crc);
        le32(h, uint32_t(e.compressed));
        le32(h, uint32_t(e.size));
        le16(h, uint16_t(e.name.size()));
        le16(h, 0);
        le16(h, 0);
        le16(h, 0);
        le16(h, 0);
        // The upper half holds the Unix mode, here a regular file with rw-r--r--; readers take it
        // so because of the "made by" field.
        le32(h, 0100644u << 16);
        le32(h, uint32_t(e.offset));
        h += e.name;
        out(h.data(), h.size());
    }
    const uint64_t dirSize = position_ - dirStart;
    // 0xffff entries would likewise be read as the zip64 marker. position_ now includes the
    // directory, so its size and start fit as well.
    if (entries_.size() > 0xfffe || position_ > 0xfffffffeu) fail("fisier prea mare");
    std::string t;
    le32(t, 0x06054b50);
    le16(t, 0);
    le16(t, 0);
    le16(t, uint16_t(entries_.size()));
    le16(t, uint16_t(entries_.size()));
    le32(t, uint32_t(dirSize));
    le32(t, uint32_t(dirStart));
    le16(t, 0);
    out(t.data(), t.size());
    flushOut();
    if (::close(fd_) != 0) {
        fd_ = -1;
        QFile::remove(path_);
        finished_ = true;
        throw XlsxError(QString("\rNu pot scrie fisierul %1:\r%2").arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
    }
    fd_ = -1;
    // From here on the destructor keeps the file.
    finished_ = true;
}

}  // namespace focuvia::xlsx
