// Windows side of core/Platform.h. Only the wide (UTF-16) calls: the names of the office's
// files hold ș and ț, which the ANSI code page does not. Every file is opened sharing
// read, write and delete, so that other workstations, readers and virus scanners never
// block a rename over it.
//
// Windows locks are mandatory and cannot change kind in place: File remembers what it
// holds, and changes a kind by giving the range back and taking it again while holding
// the range's pending byte exclusively. Every other locker holds the pending byte shared
// for the instant of its attempt, so nobody comes in between, and lockers that only try
// a range do not turn each other away at the pending byte.
#ifdef _WIN32
#include "core/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>

namespace focuvia::platform {

namespace {

// The pending byte of a range: as far past the range as the lock bytes are past any
// table, so that it meets neither data nor another range.
constexpr int64_t kPendingDistance = int64_t(1) << 41;
constexpr int kSharingRetryMs = 2000;

HANDLE handleOf(intptr_t v) { return reinterpret_cast<HANDLE>(v); }

std::wstring widePath(const QString& path) {
    QString p = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // Past MAX_PATH the path needs the long form (\\?\C:\... or \\?\UNC\server\share\...).
    if (p.size() >= MAX_PATH - 12 && !p.startsWith(QStringLiteral("\\\\?\\"))) {
        if (p.startsWith(QStringLiteral("\\\\")))
            p = QStringLiteral("\\\\?\\UNC\\") + p.mid(2);
        else
            p = QStringLiteral("\\\\?\\") + p;
    }
    return p.toStdWString();
}

QString systemError(DWORD code = GetLastError()) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString s = n ? QString::fromWCharArray(text, int(n)).trimmed() : QStringLiteral("eroare %1").arg(code);
    if (text) LocalFree(text);
    return s;
}

bool sharingTrouble(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

OVERLAPPED at(int64_t offset) {
    OVERLAPPED o{};
    o.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFFu);
    o.OffsetHigh = DWORD(uint64_t(offset) >> 32);
    return o;
}

bool systemLock(HANDLE h, int64_t start, int64_t length, File::LockKind kind) {
    OVERLAPPED o = at(start);
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == File::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(h, flags, 0, DWORD(uint64_t(length) & 0xFFFFFFFFu), DWORD(uint64_t(length) >> 32), &o);
}

bool systemUnlock(HANDLE h, int64_t start, int64_t length) {
    OVERLAPPED o = at(start);
    return UnlockFileEx(h, 0, DWORD(uint64_t(length) & 0xFFFFFFFFu), DWORD(uint64_t(length) >> 32), &o);
}

int64_t fileTimeNs(const LARGE_INTEGER& t) { return int64_t(t.QuadPart) * 100; }

// The file's index on its volume (the nFileIndex of GetFileInformationByHandle), which
// NtQueryInformationFile gives from the handle alone.
bool fileIndex(HANDLE h, uint64_t* index) {
    struct IoStatus {
        union {
            LONG status;
            void* pointer;
        };
        ULONG_PTR information;
    };
    using Query = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
    static const auto query =
        reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    constexpr int kFileInternalInformation = 6;
    LARGE_INTEGER id{};
    IoStatus io{};
    if (!query || query(h, &io, &id, sizeof id, kFileInternalInformation) < 0) return false;
    *index = uint64_t(id.QuadPart);
    return true;
}

// Waits about `us` microseconds. Sleep counts whole clock ticks (15.6 ms on a PC that
// nobody asked for a finer clock), far longer than a lock of a row append is held: a
// high-resolution waitable timer (Windows 10 1803 and later) waits what is asked.
void pause(unsigned us) {
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
    struct Timer {
        HANDLE h = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        ~Timer() {
            if (h) CloseHandle(h);
        }
    };
    thread_local Timer timer;
    LARGE_INTEGER due;
    due.QuadPart = -10 * LONGLONG(us);  // relative, in 100 ns
    if (timer.h && SetWaitableTimer(timer.h, &due, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer.h, INFINITE) == WAIT_OBJECT_0)
        return;
    Sleep((us + 999) / 1000);
}

}  // namespace

const bool File::kindChangesInPlace = false;

File::~File() { close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        writable_ = other.writable_;
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
        held_ = std::move(other.held_);
        volume_ = other.volume_;
        volumeKnown_ = other.volumeKnown_;
        other.fd_ = -1;
        other.volumeKnown_ = false;
        other.held_.clear();
    }
    return *this;
}

bool File::open(const QString& path, Mode mode) {
    close();
    path_ = path;
    DWORD access = GENERIC_READ | GENERIC_WRITE, disposition = OPEN_EXISTING;
    switch (mode) {
        case ReadOnly: access = GENERIC_READ; break;
        case ReadWrite: break;
        case CreateNew: disposition = CREATE_NEW; break;
        case CreateOrTruncate: disposition = CREATE_ALWAYS; break;
    }
    const std::wstring native = widePath(path);
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD code = 0;
    for (int waited = 0;; waited += 20) {
        h = CreateFileW(native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) break;
        code = GetLastError();
        // A file being replaced or scanned at this moment: wait a little.
        if (code != ERROR_SHARING_VIOLATION || waited >= kSharingRetryMs) break;
        Sleep(20);
    }
    if (h == INVALID_HANDLE_VALUE) {
        error_ = systemError(code);
        return false;
    }
    fd_ = reinterpret_cast<intptr_t>(h);
    writable_ = mode != ReadOnly;
    return true;
}

void File::close() {
    if (fd_ != -1) CloseHandle(handleOf(fd_));  // closing gives back every lock of the handle
    fd_ = -1;
    volumeKnown_ = false;
    held_.clear();
}

int64_t File::size() const {
    LARGE_INTEGER n;
    if (fd_ == -1 || !GetFileSizeEx(handleOf(fd_), &n)) return -1;
    return int64_t(n.QuadPart);
}

int64_t File::readAt(int64_t offset, void* buffer, size_t n) const {
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < n) {
        OVERLAPPED o = at(offset + int64_t(done));
        const DWORD want = DWORD(std::min<size_t>(n - done, size_t(1) << 30));
        DWORD got = 0;
        if (!ReadFile(handleOf(fd_), out + done, want, &got, &o)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return int64_t(done);
}

bool File::writeAt(int64_t offset, const void* buffer, size_t n) {
    size_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < n) {
        OVERLAPPED o = at(offset + int64_t(done));
        const DWORD want = DWORD(std::min<size_t>(n - done, size_t(1) << 30));
        DWORD put = 0;
        if (!WriteFile(handleOf(fd_), in + done, want, &put, &o)) {
            error_ = systemError();
            return false;
        }
        done += put;
    }
    return true;
}

bool File::truncate(int64_t size) {
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = size;
    if (!SetFileInformationByHandle(handleOf(fd_), FileEndOfFileInfo, &info, sizeof info)) {
        error_ = systemError();
        return false;
    }
    return true;
}

// The redirector keeps its cache coherent with the server (oplocks and leases), and the
// tables are read with positioned reads here, not through mappings.
void File::dropCachedPages() {}

bool File::sync() {
    if (writable_) return FlushFileBuffers(handleOf(fd_)) != 0;
    // FlushFileBuffers needs write access, which fsync on POSIX does not: a file opened
    // for reading is flushed through a second handle that may write.
    HANDLE h = CreateFileW(widePath(path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = FlushFileBuffers(h) != 0;
    CloseHandle(h);
    return ok;
}

File::Stamp File::stamp() const {
    Stamp s;
    HANDLE h = handleOf(fd_);
    if (fd_ == -1) return s;
    // The volume's serial number never changes for an open handle: asked once. The file's
    // index, size and times come from calls that the system answers from the handle
    // (GetFileInformationByHandle asks the volume each time: 1.6 ms a call under Wine, at
    // every lock of a table).
    if (!volumeKnown_) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(h, &info)) return s;
        volume_ = info.dwVolumeSerialNumber;
        volumeKnown_ = true;
    }
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    uint64_t index = 0;
    if (!fileIndex(h, &index) || !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return s;
    s.device = volume_;
    s.inode = index;
    s.size = int64_t(standard.EndOfFile.QuadPart);
    s.modifiedNs = fileTimeNs(basic.LastWriteTime);
    s.changedNs = fileTimeNs(basic.ChangeTime);
    return s;
}

bool File::sameFileAs(const QString& path) const {
    if (fd_ == -1) return false;
    HANDLE h = CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool same;
    uint64_t mine = 0, theirs = 0;
    if (QFileInfo(path).absolutePath() == QFileInfo(path_).absolutePath()) {
        // A folder lies on one volume, and this handle's file was opened in that folder (a
        // file moved aside stays there): the indexes alone tell.
        same = fileIndex(handleOf(fd_), &mine) && fileIndex(h, &theirs) && mine == theirs;
    } else {
        BY_HANDLE_FILE_INFORMATION a, b;
        same = GetFileInformationByHandle(handleOf(fd_), &a) && GetFileInformationByHandle(h, &b) &&
               a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
               a.nFileIndexLow == b.nFileIndexLow;
    }
    CloseHandle(h);
    return same;
}

bool File::tryLock(int64_t start, int64_t length, LockKind kind) {
    if (fd_ == -1) return false;
    HANDLE h = handleOf(fd_);
    auto held = std::find_if(held_.begin(), held_.end(),
                             [&](const Held& x) { return x.start == start && x.length == length; });
    if (held != held_.end() && held->kind == kind) return true;
    const int64_t pending = start + kPendingDistance;
    // A first lock only needs to know that no kind change is under way: shared. A kind
    // change must keep every locker out between its unlock and its lock: exclusive.
    if (!systemLock(h, pending, 1, held == held_.end() ? Shared : Exclusive)) return false;
    bool ok;
    if (held == held_.end()) {
        ok = systemLock(h, start, length, kind);
        if (ok) held_.push_back({start, length, kind});
    } else {
        // Nobody can take the range meanwhile: every locker needs the pending byte first.
        systemUnlock(h, start, length);
        ok = systemLock(h, start, length, kind);
        if (ok) {
            held->kind = kind;
        } else if (!systemLock(h, start, length, held->kind)) {
            // Taking back the old kind cannot fail (the others could only add shared locks
            // meanwhile); should the system refuse anyway, the range is no longer held.
            held_.erase(held);
        }
    }
    systemUnlock(h, pending, 1);
    return ok;
}

bool File::lock(int64_t start, int64_t length, LockKind kind, int timeoutMs) {
    if (tryLock(start, length, kind)) return true;
    const ULONGLONG t0 = GetTickCount64();
    unsigned seed = unsigned(GetCurrentProcessId()) * 2654435761u ^ unsigned(t0);
    for (int round = 0;; ++round) {
        // Jittered pauses that grow from 50 us to 2 ms: a lock held for an append comes
        // free within a fraction of a millisecond, and a waiter must neither miss that by
        // a whole clock tick nor crowd the holder with attempts.
        seed = seed * 1103515245u + 12345u;
        const unsigned cap = std::min(50u << std::min(round, 6), 2000u);
        pause(cap / 2 + (seed >> 8) % (cap / 2 + 1));
        if (tryLock(start, length, kind)) return true;
        if (GetTickCount64() - t0 >= ULONGLONG(timeoutMs)) return false;
    }
}

void File::unlock(int64_t start, int64_t length) {
    auto held = std::find_if(held_.begin(), held_.end(),
                             [&](const Held& x) { return x.start == start && x.length == length; });
    if (held == held_.end()) return;
    systemUnlock(handleOf(fd_), start, length);
    held_.erase(held);
}

Mapping::~Mapping() { unmap(); }

bool Mapping::map(const File&, int64_t) {
    unmap();
    return false;
}

void Mapping::unmap() {
    data_ = nullptr;
    length_ = 0;
}

bool replaceFile(const QString& from, const QString& to) {
    const std::wstring a = widePath(from), b = widePath(to);
    for (int waited = 0;; waited += 20) {
        if (MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        if (!sharingTrouble(GetLastError()) || waited >= kSharingRetryMs) return false;
        Sleep(20);
    }
}

namespace {

// Renames by handle with POSIX semantics: the name moves over a file that others (and the
// caller) still have open, who keep the old file. NTFS on Windows 10 1809 and later can;
// other file systems (network shares, FAT) and Wine refuse with an error.
bool posixRename(const std::wstring& from, const std::wstring& to) {
    HANDLE h = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // The declaration of FILE_RENAME_INFO for FileRenameInfoEx: a flags word, then the root
    // and the name, as the system reads it.
    constexpr DWORD kReplaceIfExists = 0x1, kPosixSemantics = 0x2;
    constexpr auto kFileRenameInfoEx = FILE_INFO_BY_HANDLE_CLASS(22);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    *reinterpret_cast<DWORD*>(buffer.data()) = kReplaceIfExists | kPosixSemantics;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(to.size() * sizeof(wchar_t));
    std::copy(to.begin(), to.end(), info->FileName);
    const bool ok = SetFileInformationByHandle(h, kFileRenameInfoEx, info, DWORD(buffer.size())) != 0;
    if (ok) FlushFileBuffers(h);
    CloseHandle(h);
    return ok;
}

bool moveRetrying(const std::wstring& from, const std::wstring& to, DWORD flags) {
    for (int waited = 0;; waited += 20) {
        if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
        if (!sharingTrouble(GetLastError()) || waited >= kSharingRetryMs) return false;
        Sleep(20);
    }
}

}  // namespace

bool replaceHeldFile(const QString& from, File& held) {
    const std::wstring source = widePath(from), target = widePath(held.path());
    if (posixRename(source, target)) return true;
    // The old file is moved aside while its handle keeps it locked, so that nobody can
    // open it in between; then the new file takes the free name. Aside files of earlier
    // rewrites that are no longer open go first (nobody uses them: the caller holds the
    // table exclusively, and an aside file is live only while the table is missing).
    const QStringList asides = asideNames(held.path());
    for (const QString& a : asides) DeleteFileW(widePath(a).c_str());
    QString aside;
    for (const QString& a : asides) {
        // One still open by a reader that has not yet noticed the last rewrite: the next.
        if (MoveFileExW(target.c_str(), widePath(a).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            aside = a;
            break;
        }
        if (!sharingTrouble(GetLastError()) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    if (aside.isEmpty()) return false;
    if (!moveRetrying(source, target, MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        MoveFileExW(widePath(aside).c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        SetLastError(code);
        return false;
    }
    // Gone once the last handle on the old file closes (at once on NTFS with POSIX deletes).
    DeleteFileW(widePath(aside).c_str());
    return true;
}

bool renamesOverOpenFiles(const QString&) { return true; }

QString nameOnDisk(const QString& path) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(widePath(path).c_str(), &found);  // the exact name: no wildcard
    if (h == INVALID_HANDLE_VALUE) return path;
    FindClose(h);
    const QString name = QString::fromWCharArray(found.cFileName);
    const QString clean = QDir::fromNativeSeparators(path);
    const int slash = int(clean.lastIndexOf(u'/'));
    if (name.compare(clean.mid(slash + 1), Qt::CaseInsensitive) != 0) return path;  // an 8.3 alias
    return clean.left(slash + 1) + name;
}

bool renameNoReplace(const QString& from, const QString& to) {
    return MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

void syncFolder(const QString&) {
    // Nothing to do: replaceFile writes the rename through, and Windows has no call that
    // flushes a folder.
}

int64_t deviceOf(const QString& path) {
    // The volume's serial number: MoveFileExW without MOVEFILE_COPY_ALLOWED renames only
    // within one volume.
    HANDLE h = CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return ok ? int64_t(info.dwVolumeSerialNumber) : -1;
}

int processId() { return int(GetCurrentProcessId()); }

QString logonName() {
    wchar_t name[256 + 1];
    DWORD n = DWORD(std::size(name));
    if (!GetUserNameW(name, &n) || n == 0) return {};
    return QString::fromWCharArray(name, int(n) - 1);  // n counts the terminating zero
}

QString userId() {
    // The user's security identifier (S-1-5-21-...): the same in every session.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD need = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &need);
    std::vector<unsigned char> buffer(need ? need : 1);
    QString id;
    if (GetTokenInformation(token, TokenUser, buffer.data(), need, &need)) {
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
            id = QString::fromWCharArray(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return id;
}

void killSelf() {
    // An NTSTATUS failure code, as a process ended by a fault or by __fastfail has: the
    // parent sees a crash, not an ordinary exit (QProcess: CrashExit).
    constexpr UINT kEndedAtOnce = 0xC0000409u;
    TerminateProcess(GetCurrentProcess(), kEndedAtOnce);
    ExitProcess(kEndedAtOnce);
}

void sleepMs(int ms) { Sleep(DWORD(std::max(ms, 0))); }

namespace {
QString environmentFolder(const char* name, const char* fallback) {
    QString v = qEnvironmentVariable(name);
    if (v.isEmpty()) v = QString::fromLatin1(fallback);
    return QDir::cleanPath(QDir::fromNativeSeparators(v));
}
}  // namespace

QStringList machineSettingsFolders() { return {machineDataFolder()}; }

QString machineDataFolder() { return environmentFolder("ProgramData", "C:/ProgramData") + "/Focuvia"; }

bool isPerMachineInstall(const QString& executableFolder) {
    const QString exe = QDir::cleanPath(QDir::fromNativeSeparators(executableFolder));
    for (const char* name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
        const QString folder = qEnvironmentVariable(name);
        if (folder.isEmpty()) continue;
        const QString root = QDir::cleanPath(QDir::fromNativeSeparators(folder));
        if (exe.startsWith(root + "/", Qt::CaseInsensitive)) return true;
    }
    return false;
}

QStringList defaultSaveFolders(const QString&) {
    return {"D:/Salvari_Date", "E:/Salvari_Date", "F:/Salvari_Date", "G:/Salvari_Date"};
}

QString executableName(const QString& base) { return base + ".exe"; }

bool startVerified(const QString& program, const QStringList& args, const QString& workingFolder,
                   const std::function<bool(const QByteArray& bytes)>& verify) {
    // Shared for reading only: while this handle is open nobody can write, rename or
    // delete the file, so what runs is what was verified.
    HANDLE h = CreateFileW(widePath(program).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    QByteArray bytes;
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart < (int64_t(1) << 31);
    if (ok) {
        bytes.resize(qsizetype(size.QuadPart));
        DWORD got = 0;
        ok = ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == DWORD(bytes.size());
    }
    if (!ok || !verify(bytes)) {
        CloseHandle(h);
        return false;
    }
    QString params;
    for (const QString& a : args) {
        QString q = a;
        q.replace(QStringLiteral("\""), QStringLiteral("\\\""));
        params += (params.isEmpty() ? QString() : QStringLiteral(" ")) + "\"" + q + "\"";
    }
    const std::wstring file = QDir::toNativeSeparators(QFileInfo(program).absoluteFilePath()).toStdWString();
    const std::wstring parameters = params.toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(workingFolder).toStdWString();
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    // The pending update has no .exe in its name: it is run as a program all the same.
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_CLASSNAME;
    sei.lpClass = L"exefile";
    sei.lpVerb = L"runas";
    sei.lpFile = file.c_str();
    sei.lpParameters = parameters.c_str();
    sei.lpDirectory = folder.c_str();
    sei.nShow = SW_SHOWNORMAL;
    const bool started = ShellExecuteExW(&sei);
    if (started && sei.hProcess) {
        // Held until the new process has its image mapped and is running.
        WaitForInputIdle(sei.hProcess, 10000);
        CloseHandle(sei.hProcess);
    }
    CloseHandle(h);
    return started;
}

void binaryStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

QString sessionTag() {
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return {};
    return QString::number(session);
}

}  // namespace focuvia::platform
#endif  // _WIN32
