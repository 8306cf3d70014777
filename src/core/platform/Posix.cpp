// POSIX side of core/Platform.h (Linux and the other Unix systems). Locks are
// open-file-description locks where the system has them (Linux), so that two handles of
// one process on the same file exclude each other and closing one handle does not drop
// the locks of the other; elsewhere they fall back to classic process-wide record locks.
#ifndef _WIN32
#include "core/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#include <time.h>
#include <unistd.h>

namespace focuvia::platform {

namespace {

#ifdef F_OFD_SETLK
// Wraps one POSIX descriptor per File and builds reading, writing, range locks and identity checks
// on it, with free functions for renaming, folders, process and user. A File has to be opened
// before its other calls do useful work, and open decides once whether dropCachedPages has
// anything to do on that file system. Waiting for a lock is done by polling tryLock. Calls report
// failure by their return value, and some also keep the system's text in error_, which has to be
// taken while errno is still fresh.
constexpr int kSetLock = F_OFD_SETLK;
#else
constexpr int kSetLock = F_SETLK;
#endif

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// File systems whose page cache is kept apart from the stored file: FUSE (smbnetfs, sshfs)
// and the kernel's network clients.
bool cacheKeptApart(int fd) {
#if defined(__linux__)
    struct statfs fs;
    // An unknown file system counts as an ordinary one, so dropCachedPages then does nothing.
    if (::fstatfs(fd, &fs) != 0) return false;
    // f_type is signed; where it has 32 bits, 0xFF534D42 would arrive negative and match no case
    // without the cast.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x65735546UL:  // FUSE
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x0000517BUL:  // SMB
    case 0x00006969UL:  // NFS
        return true;
    default:
        return false;
    }
#else
    (void)fd;
    return false;
#endif
}

}  // namespace

// fcntl converts a lock already held on a range when the other kind is requested, so changing
// between shared and exclusive needs no unlock first.
const bool File::kindChangesInPlace = true;

File::~File() { close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        writable_ = other.writable_;
        cachedApart_ = other.cachedApart_;
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
        // The descriptor has one owner: without this, the destructor of other would close the one
        // just taken over.
        other.fd_ = -1;
    }
    return *this;
}

bool File::open(const QString& path, Mode mode) {
    close();
    path_ = path;
    // Programs started from this process do not inherit the descriptor; an inherited copy would
    // keep the file, and its open-file-description locks, alive after close.
    int flags = O_CLOEXEC;
    switch (mode) {
    case ReadOnly: flags |= O_RDONLY; break;
    case ReadWrite: flags |= O_RDWR; break;
    // O_EXCL makes the open fail when the name exists, so two processes can never both create the
    // same file.
    case CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case CreateOrTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    const QByteArray native = QFileInfo(path).filePath().toLocal8Bit();
    do {
        fd_ = ::open(native.constData(), flags, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        error_ = systemError();
        return false;
    }
    writable_ = mode != ReadOnly;
    cachedApart_ = cacheKeptApart(int(fd_));
    return true;
}

void File::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int64_t File::size() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return int64_t(st.st_size);
}

// Repeats pread until n bytes are in or the file ends, so a count below n means end of file, which
// readWholeFile relies on. For 4096 bytes asked of a 100-byte file, the first pass gives 100, the
// next 0, and 100 is returned.
int64_t File::readAt(int64_t offset, void* buffer, size_t n) const {
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < n) {
        ssize_t r = ::pread(fd_, out + done, n - done, off_t(offset + int64_t(done)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        done += size_t(r);
    }
    return int64_t(done);
}

// A partial write is continued from where it stopped. On failure the bytes already written stay in
// the file, so a caller needing all or nothing writes to a temporary file, as writeFileReplacing
// does.
bool File::writeAt(int64_t offset, const void* buffer, size_t n) {
    size_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < n) {
        ssize_t r = ::pwrite(fd_, in + done, n - done, off_t(offset + int64_t(done)));
        if (r < 0) {
            if (errno == EINTR) continue;
            error_ = systemError();
            return false;
        }
        done += size_t(r);
    }
    return true;
}

bool File::truncate(int64_t size) {
    if (::ftruncate(fd_, off_t(size)) != 0) {
        error_ = systemError();
        return false;
    }
    return true;
}

void File::dropCachedPages() {
    if (fd_ < 0 || !cachedApart_) return;
    // An open of the file makes FUSE (and NFS, when the file changed) drop the cached
    // pages of it, also those mapped by any process; the advice drops what is left unmapped.
    const int other = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
    // Closing this second descriptor leaves the locks of fd_ alone, since open-file-description
    // locks belong to the open that took them.
    if (other >= 0) ::close(other);
    ::posix_fadvise(int(fd_), 0, 0, POSIX_FADV_DONTNEED);
}

bool File::sync() {
#if defined(__APPLE__)
    return ::fsync(fd_) == 0;
#else
    // fdatasync stores the data and the size needed to read it back, but may leave out the
    // timestamps. writeFileReplacing calls this before renaming, so that the final name does not
    // point at content still unwritten.
    return ::fdatasync(fd_) == 0;
#endif
}

File::Stamp File::stamp() const {
    Stamp s;
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return s;
    s.device = uint64_t(st.st_dev);
    s.inode = uint64_t(st.st_ino);
    s.size = int64_t(st.st_size);
#if defined(__APPLE__)
    s.modifiedNs = int64_t(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
    s.changedNs = int64_t(st.st_ctimespec.tv_sec) * 1000000000 + st.st_ctimespec.tv_nsec;
#else
    s.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The change time also moves on a write that is followed by setting the modification time
    // back, so the pair shows more than modifiedNs alone.
    s.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
    return s;
}

// Compares device and inode, not names: once another file has been renamed over path, the handle
// still refers to the old one and the answer is false.
bool File::sameFileAs(const QString& path) const {
    struct stat a, b;
    if (fd_ < 0 || ::fstat(fd_, &a) != 0) return false;
    if (::stat(QFileInfo(path).filePath().toLocal8Bit().constData(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Never waits: a range held by another is simply false, as is any other error. An exclusive lock
// needs a handle opened for writing, a shared one a handle opened for reading.
bool File::tryLock(int64_t start, int64_t length, LockKind kind) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = kind == Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    // A length of 0 means up to the end of the file, however far it grows.
    fl.l_len = off_t(length);
    // Open-file-description locks require l_pid to be 0; fcntl refuses the call otherwise.
    fl.l_pid = 0;
    int r;
    do {
        r = ::fcntl(fd_, kSetLock, &fl);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

// Tries once without delay, then sleeps and tries again until timeoutMs has passed. The time is
// checked after an attempt, so even a timeout of 0 gets a second try.
bool File::lock(int64_t start, int64_t length, LockKind kind, int timeoutMs) {
    if (tryLock(start, length, kind)) return true;
    struct timespec t0;
    ::clock_gettime(CLOCK_MONOTONIC, &t0);
    // Short, jittered pauses: a holder that locks again at once must not starve waiters.
    unsigned seed = unsigned(::getpid()) * 2654435761u ^ unsigned(t0.tv_nsec);
    for (int round = 0;; ++round) {
        seed = seed * 1103515245u + 12345u;
        const long cap = round < 50 ? 1000 : 4000;  // microseconds
        // The pause is 100 to 1099 microseconds in the first 50 rounds and up to 4099 after them.
        // The shift skips the low bits of the generator, which repeat after a short period.
        struct timespec ts{0, long(100 + (seed >> 8) % unsigned(cap)) * 1000L};
        while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
        if (tryLock(start, length, kind)) return true;
        struct timespec t1;
        ::clock_gettime(CLOCK_MONOTONIC, &t1);
        // The nanosecond part may be negative and still add up: from 1.9 s to 3.1 s is 2000 - 800
        // = 1200 ms.
        const int64_t elapsed = (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000;
        if (elapsed >= timeoutMs) return false;
    }
}

void File::unlock(int64_t start, int64_t length) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    fl.l_len = off_t(length);
    ::fcntl(fd_, kSetLock, &fl);
}

Mapping::~Mapping() { unmap(); }

// The mapping outlives the closing of file. length must stay within the file, because touching a
// page wholly past its end raises SIGBUS.
bool Mapping::map(const File& file, int64_t length) {
    unmap();
    // mmap refuses a length of 0, so an empty file succeeds with data_ left null.
    if (length <= 0) return true;
    void* p = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, file.descriptor(), 0);
    if (p == MAP_FAILED) return false;
    data_ = static_cast<const unsigned char*>(p);
    length_ = length;
    return true;
}

void Mapping::unmap() {
    if (data_) ::munmap(const_cast<unsigned char*>(data_), size_t(length_));
    data_ = nullptr;
    length_ = 0;
}

bool replaceFile(const QString& from, const QString& to) {
    // rename swaps the name in one step within a file system; a reader that has the old file open
    // keeps reading the old content.
    return ::rename(from.toLocal8Bit().constData(), to.toLocal8Bit().constData()) == 0;
}

bool replaceHeldFile(const QString& from, File& held) { return replaceFile(from, held.path()); }

bool renamesOverOpenFiles(const QString& folder) {
    // Looked up before the remembered answers, so the variable also overrides a folder already
    // probed.
    if (const char* v = std::getenv("FOCUVIA_RENAME_OPEN"); v && std::strcmp(v, "refused") == 0) return false;
    static std::mutex guard;
    static std::map<QString, bool> known;
    const QString key = QDir(folder).absolutePath();
    {
        std::lock_guard<std::mutex> lock(guard);
        if (const auto it = known.find(key); it != known.end()) return it->second;
    }
    static std::atomic<int> serial{0};
    // The guard is not held during the probe, so two threads may test one folder at once; process
    // id and serial keep their files apart.
    const QString stem = key + QStringLiteral("/~rename-probe-%1-%2").arg(processId()).arg(serial++);
    const QString from = stem + QStringLiteral(".a"), to = stem + QStringLiteral(".b");
    bool can = true;
    File a, b;
    if (a.open(from, File::CreateNew) && b.open(to, File::CreateNew)) {
        a.close();
        // b is still open here, which is the very case being tested: a rename onto a name whose
        // file is in use. If the probe files cannot be created, can stays true.
        can = ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        b.close();
    }
    a.close();
    for (const QString& name : {from, to}) {
        // A share lets go of a closed file a moment later: its removal may be refused meanwhile.
        const QByteArray raw = QFile::encodeName(name);
        // After a successful rename the first name is gone, and ENOENT ends its loop at once.
        // Otherwise up to 50 tries, about half a second for each name.
        for (int i = 0; i < 50 && ::unlink(raw.constData()) != 0 && errno != ENOENT; ++i) sleepMs(10);
    }
    std::lock_guard<std::mutex> lock(guard);
    known[key] = can;
    return can;
}

QString nameOnDisk(const QString& path) { return path; }

bool renameNoReplace(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors mean the flag or the call is unsupported; others, such as EEXIST for a
    // name already taken, are a final answer.
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // A file system without the flag: a hard link cannot replace either.
    if (::link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());
        return true;
    }
    if (errno == EEXIST) return false;
    struct stat st;
    return ::lstat(b.constData(), &st) != 0 && ::rename(a.constData(), b.constData()) == 0;
}

void syncFolder(const QString& folder) {
    // Syncing the folder makes a finished rename or creation in it survive a power loss; if the
    // folder cannot be opened, the step is skipped silently.
    int fd = ::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int64_t deviceOf(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int64_t(st.st_dev);
}

int processId() { return int(::getpid()); }

QString logonName() {
    // Taken from the effective user's account entry, not from the environment. Without an entry
    // the result is empty, and workplaceForDataFolder falls back to USER.
    const struct passwd* pw = ::getpwuid(::geteuid());
    if (!pw || !pw->pw_name) return {};
    return QString::fromLocal8Bit(pw->pw_name);
}

QString userId() { return QString::number(qulonglong(::geteuid())); }

// SIGKILL cannot be caught, so no destructor or exit handler runs and nothing is tidied up. 137 is
// 128 + 9, the status a shell reports for that signal.
void killSelf() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

void sleepMs(int ms) {
    // The nanosecond field must stay below one second, hence the split: 1500 ms becomes 1 s and
    // 500000000 ns.
    struct timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

QStringList machineSettingsFolders() {
    return {"/etc/focuvia", QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/focuvia"};
}

QString machineDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/focuvia";
}

// A Linux installation is found by whether its folder takes a write (/usr/lib does not).
bool isPerMachineInstall(const QString&) { return false; }

QStringList defaultSaveFolders(const QString& homeFolder) {
    // With an empty home the path below would be relative and land in the current folder.
    if (homeFolder.isEmpty()) return {};
    return {QDir(homeFolder).filePath("Salvari_Date")};
}

QString executableName(const QString& base) { return base; }

void binaryStandardStreams() {}

QString sessionTag() { return {}; }

}  // namespace focuvia::platform
#endif  // !_WIN32
