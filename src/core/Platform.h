// The few operating-system calls the program needs beyond Qt: files opened by descriptor
// with positioned reads and writes, byte-range locks that other processes (and other
// workstations on a shared folder) respect, read-only mappings, and process helpers.
// Everything POSIX lives in Platform.cpp and nowhere else.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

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
    bool isOpen() const { return fd_ >= 0; }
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
    enum LockKind { Shared, Exclusive };
    bool tryLock(int64_t start, int64_t length, LockKind kind);
    // Waits up to timeoutMs, retrying; false when the range stayed locked.
    bool lock(int64_t start, int64_t length, LockKind kind, int timeoutMs);
    void unlock(int64_t start, int64_t length);

    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    bool writable_ = false;
    QString path_;
    QString error_;
};

// A read-only mapping of the first `length` bytes of an open file.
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

// Replaces `to` by `from` in one step (both in the same folder).
bool replaceFile(const QString& from, const QString& to);
// Makes a rename or a removal in a folder durable.
void syncFolder(const QString& folder);
// The file system (device) a path lies on; -1 when it cannot be told. Renames work only
// between two paths of the same one.
int64_t deviceOf(const QString& path);

int processId();
// Ends this process at once, without cleanup (crash tests).
[[noreturn]] void killSelf();
void sleepMs(int ms);

}  // namespace focuvia::platform
