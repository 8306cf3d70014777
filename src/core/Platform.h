// The few operating-system calls the program needs beyond Qt: files opened by descriptor
// with positioned reads and writes, byte-range locks that other processes (and other
// workstations on a shared folder) respect, read-only mappings, and process helpers.
// Each system has its own small file under core/platform/ (Posix.cpp, Win32.cpp), and
// what they share is in Common.cpp; no other file calls the system directly.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace focuvia::platform {

// An open file. Not copyable; closing releases the locks taken through it.
class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    enum Mode { ReadOnly, ReadWrite, CreateNew, CreateOrTruncate };
    // Opens path; false (and errorText() set) when it cannot be opened.
    bool open(const QString& path, Mode mode);
    void close();
    bool isOpen() const { return fd_ != -1; }
    bool writable() const { return writable_; }
    const QString& path() const { return path_; }
    QString errorText() const { return error_; }

    int64_t size() const;  // -1 on error
    // Reads up to n bytes at offset; returns the bytes read (short at the end), -1 on error.
    int64_t readAt(int64_t offset, void* buffer, size_t n) const;
    // Writes all n bytes at offset; false on error.
    bool writeAt(int64_t offset, const void* buffer, size_t n);
    bool truncate(int64_t size);
    bool sync();  // data of the file reaches the disk
    // Makes the next reads of the file (positioned reads and mappings) come from where it
    // is stored. On a FUSE or network mount the system's cached pages of a file can hold
    // bytes that a write has since replaced: another process opening the file drops the
    // cache while a write is under way, and a read in that moment fills it again from
    // the server with the bytes from before the write. Local disks keep one cache that is
    // the file, and the Windows redirector keeps its cache coherent: nothing to do there.
    void dropCachedPages();

    // Identity of the open file (device and inode), to notice a file replaced by rename.
    bool sameFileAs(const QString& path) const;
    // Identity, size and change times of the open file: any write changes one of them
    // (within the clock's resolution).
    struct Stamp {
        uint64_t device = 0, inode = 0;
        int64_t size = -1, modifiedNs = 0, changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp() const;

    // Byte-range locks. Ranges may lie past the end of the file. tryLock does not wait.
    // Asking for the other kind of a range already held changes its kind. POSIX does that
    // in place. Windows cannot: there the lock is given back and taken again while a
    // pending byte keeps every other locker out, so nobody can come in between; whoever
    // cached what the lock protects reads it again after a change, as after a first lock.
    enum LockKind { Shared, Exclusive };
    static const bool kindChangesInPlace;
    bool tryLock(int64_t start, int64_t length, LockKind kind);
    // Waits up to timeoutMs, retrying; false when the range stayed locked.
    bool lock(int64_t start, int64_t length, LockKind kind, int timeoutMs);
    void unlock(int64_t start, int64_t length);

    // The system's handle: a descriptor on POSIX, a HANDLE on Windows.
    intptr_t descriptor() const { return fd_; }

private:
    intptr_t fd_ = -1;
    // Windows only: the ranges this handle holds and their kind (the system keeps no
    // record that a later call could ask for).
    struct Held {
        int64_t start, length;
        LockKind kind;
    };
    std::vector<Held> held_;
    // Windows only: the serial number of the handle's volume, asked once (under Wine each
    // question goes through the mount manager and takes over a millisecond).
    mutable uint32_t volume_ = 0;
    mutable bool volumeKnown_ = false;
    bool writable_ = false;
    bool cachedApart_ = false;  // on a mount whose page cache can fall behind the file
    QString path_;
    QString error_;
};

// A read-only mapping of the first `length` bytes of an open file. On Windows map() always
// fails and readers use positioned reads: mapped views of a file on a network share are
// not kept coherent there, and a view blocks the truncation and the rename-over of the file.
class Mapping {
public:
    Mapping() = default;
    ~Mapping();
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    bool map(const File& file, int64_t length);
    void unmap();
    const unsigned char* data() const { return data_; }
    int64_t length() const { return length_; }

private:
    const unsigned char* data_ = nullptr;
    int64_t length_ = 0;
};

// Replaces `to` by `from` in one step (both in the same folder). Windows retries a sharing
// violation (a reader or a scanner holding the file) for up to two seconds.
bool replaceFile(const QString& from, const QString& to);
// Puts `from` in the place of the file open as `held` (same folder), whose locks the caller
// holds, so that nobody can take the file between the old and the new one; `held` stays
// open on the old file, which others who have it open keep reading until they notice.
// POSIX renames over it. Windows cannot rename over a file that is open, the caller's own
// handle included: it renames by handle with POSIX semantics where the file system can
// (NTFS on Windows 10), and otherwise first moves the old file aside, to the first free
// name of asideNames() (it stays open and locked there, readers' handles follow it), then
// moves `from` into its place and deletes the old file (gone when the last handle closes).
// A table found missing while one of those names exists is either in that instant or
// left there by a rewriter that died (see the table engine).
bool replaceHeldFile(const QString& from, File& held);
// The names a file may be moved aside to while replaceHeldFile replaces it.
QStringList asideNames(const QString& path);
// Whether files in `folder` can be renamed over while open (by this process or anybody).
// Some shares cannot: a Samba share mounted through smbnetfs (libsmbclient opens files
// without letting them be renamed) refuses with EBUSY while any handle is open, the
// caller's own included, and the open file cannot be moved aside either. Found once per
// folder by renaming a scratch file over another held open, then remembered; a folder
// where no scratch file can be made counts as one that can. Windows: true (replaceHeldFile
// moves the held file aside itself). FOCUVIA_RENAME_OPEN=refused answers false
// everywhere (tests of the way round).
bool renamesOverOpenFiles(const QString& folder);
// The path of an existing file with its name as the folder spells it: Windows finds a name
// whatever its case, and a table replaced under another spelling would change its name.
// POSIX (case matters): the path as given.
QString nameOnDisk(const QString& path);
// Renames `from` to `to` unless `to` exists; false when it exists or the rename fails.
bool renameNoReplace(const QString& from, const QString& to);
// The whole content of a file opened through File. A missing file is empty with ok true;
// ok is false when the file exists but cannot be read.
QByteArray readWholeFile(const QString& path, bool* ok = nullptr);
// Writes bytes to a new file beside path, flushes it and replaces path by it.
bool writeFileReplacing(const QString& path, const QByteArray& bytes);
// Makes a rename or a removal in a folder durable.
void syncFolder(const QString& folder);
// The file system (device) a path lies on; -1 when it cannot be told. Renames work only
// between two paths of the same one.
int64_t deviceOf(const QString& path);

int processId();
// The log-on name of the user running the program, from the system's user database
// (not from the environment, which may lack USER); empty when the system has none.
QString logonName();
// The user's numeric identity as text: the same for every session of that user.
QString userId();
// Ends this process at once, without cleanup (crash tests).
[[noreturn]] void killSelf();
void sleepMs(int ms);

// Starts a downloaded program only after verify() accepted its bytes, and without a
// moment in which anybody could replace it: the file is opened so that nobody else may
// write, rename or delete it, read and verified through that handle, and started elevated
// (the installer asks for it, once verified) while still held. false when not verified or not started. Windows only: on POSIX the start-up
// runs the update it verified through its own start function.
#ifdef _WIN32
bool startVerified(const QString& program, const QStringList& args, const QString& workingFolder,
                   const std::function<bool(const QByteArray& bytes)>& verify);
#endif

// Standard output and error write bytes as given: Windows would otherwise turn each "\n"
// into "\r\n", and the command-line tool's output would differ between the systems.
void binaryStandardStreams();

// Folders searched for the per-machine settings file, first found first.
QStringList machineSettingsFolders();
// Where this machine's local files go when the program folder is not writable (a
// per-machine install under Program Files).
QString machineDataFolder();
// Whether the program runs from a per-machine installation (Windows: inside Program Files),
// whose local files go to machineDataFolder() even for a user who could write beside it.
bool isPerMachineInstall(const QString& executableFolder);
// Candidates, in order, for the automatic-save folder on first use.
QStringList defaultSaveFolders(const QString& homeFolder);
// File name of a program of ours in the program folder ("focuvia-updater" gets ".exe").
QString executableName(const QString& base);
// Distinguishes the login sessions of one user (Windows: the session id; elsewhere empty).
QString sessionTag();
// false for a name that a Windows folder cannot hold: a ':' or other reserved character,
// a reserved device name (CON, NUL, COM1...) with or without extension, or a trailing
// dot or blank. Archive entries must pass it on both systems so archives move freely.
bool portableFileName(const QString& name);

}  // namespace focuvia::platform
