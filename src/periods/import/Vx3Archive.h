// The ".VX3" archive container: the program's backups, and the ".KP4"/".ZR7" backups of
// the office's minimum-income and family-allowance programs, which use the same layout.
//
// All integers are 32-bit signed little-endian:
//
//     count N
//     N times: name length L, name (L bytes, Windows-1250, no folder, no terminator),
//              size S (uncompressed bytes), one zlib stream (RFC 1950) of the content
//
// The compressed length is not stored: the next entry starts right after the end of the
// previous zlib stream. It lives in the periods layer because the imports read it as
// well as the backups (safety/backup builds the data-folder operations on top of it).
//
// Writing uses every core while each file stays one valid zlib stream at level 9: the
// file is cut into blocks that are deflated in parallel, each primed with the 32 KiB
// before it as dictionary and ended with a sync flush, the raw outputs joined behind one
// zlib header and one Adler-32 combined over the whole file. Any single-stream inflater
// reads the result.
//
// Reading never trusts the archive: a name keeps only its last component after "/" or
// "\" and is refused when empty, "." or "..", or when it holds control characters; a
// size is refused when negative or larger than the rest of the file could inflate to; a
// count other than the entries present is refused (fewer entries, or one more whole
// entry after the last counted one); two entries whose names differ only in case are
// refused; every stream must end at exactly its size; the declared sizes together may
// not pass 16 GiB nor the free space of the target. Bytes after the last entry that do
// not make an entry are reported as a warning and the archive is read.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace focuvia::vx3 {

inline constexpr qint64 kMaxEntrySize = 2147483647;   // sizes are signed 32-bit
inline constexpr int kMaxNameLength = 255;
inline constexpr qint64 kDefaultMaxTotal = qint64(16) << 30;  // bound on what one unpack writes

class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

struct WriteOptions {
    int threads = 0;                 // 0: one per core
    int blockSize = 512 * 1024;      // input bytes per parallel block
    int level = 9;                   // zlib level
};

// Called before each entry with its index (0 .. count-1) and the count.
using EntryProgress = std::function<void(int index, int count)>;

// Writes the archive of the given files (full paths, each stored under its file name) to
// archivePath, created or truncated. Throws ArchiveError when a file cannot be read, is
// larger than kMaxEntrySize or changes size while read, or when a write fails. The
// caller writes to a scratch file and moves it into place.
void writeArchive(const QStringList& files, const QString& archivePath,
                  const WriteOptions& options = {}, const EntryProgress& progress = {});

// One file of an archive being written: the name it is stored under, its size (known
// beforehand) and where its bytes come from. read(offset, buffer, n) fills exactly n
// bytes, waiting for them when the file is still being made, or throws ArchiveError;
// finished (when given) is called once the entry is written and throws when the file
// turned out longer.
struct EntrySource {
    QString name;
    qint64 size = 0;
    std::function<void(qint64 offset, unsigned char* buffer, qint64 n)> read;
    std::function<void()> finished;
};

// One buffer as one zlib stream made the way writeArchive makes them (tests, benchmarks).
QByteArray compress(const QByteArray& data, const WriteOptions& options = {});

struct EntryInfo {
    QString name;       // the stored name as decoded (before the last-component rule)
    QString fileName;   // the name the entry is unpacked under
    qint64 size = 0;
};

struct ReadResult {
    bool ok = false;
    QString error;               // why reading stopped (Romanian), empty when ok
    QList<EntryInfo> entries;    // the entries read completely
    int count = 0;               // the count the archive declares
    qint64 declaredTotal = 0;    // sum of the declared sizes
    qint64 extraBytes = 0;       // bytes after the last entry (ok, with a warning)
    QString warning;             // the warning about them, empty when none
};

struct ReadLimits {
    qint64 maxTotal = kDefaultMaxTotal;   // sum of the sizes of all entries
    qint64 freeSpace = -1;                // room on the target's disk; -1: not known / not held
};

// writeArchive over entry sources, with the archive read back while it is written: a
// second thread opens the file being written and inflates every entry behind the writer
// as its bytes reach the file, through its own descriptor, so the check of the finished
// file ends with the last write instead of after it. Returns what verify() says of the
// finished file. Throws as writeArchive does.
ReadResult writeArchiveVerified(const QList<EntrySource>& entries, const QString& archivePath,
                                const WriteOptions& options = {}, const EntryProgress& progress = {});

// Unpacks every entry into targetFolder (created when missing), replacing a file of the
// same name (compared without regard to case). The archive is first read whole without
// writing (its declared sizes held against the free space of the target's disk), so a
// refused archive changes nothing; only a write failure can leave files written.
ReadResult unpack(const QString& archivePath, const QString& targetFolder,
                  const ReadLimits& limits = {}, const EntryProgress& progress = {});

// Unpacks into a folder the caller made for it alone and throws away when this fails (the
// restore's work folder): one pass, every entry checked as it is written, the limits held
// against the sizes as the entries come. The folder must exist.
ReadResult unpackFresh(const QString& archivePath, const QString& targetFolder, const ReadLimits& limits = {},
                       const EntryProgress& progress = {});

// Reads and inflates every entry without writing anything: the check made after an
// archive was written and the listing of the tool.
ReadResult verify(const QString& archivePath, const ReadLimits& limits = {});

// The same reader over bytes in memory, handing each entry's content to a sink (the fuzz
// target and tests). The sink may be empty.
ReadResult readBytes(const QByteArray& archive, const ReadLimits& limits,
                     const std::function<void(const EntryInfo&, const QByteArray&)>& sink);

// The free space of the disk a folder is (or would be) on; -1 when unknown.
qint64 freeSpaceAt(const QString& folder);

// The file name an entry is unpacked under, or empty when the name is refused.
QString safeEntryName(const QString& storedName);

// Names cross the archive in Windows-1250.
QByteArray encodeName(const QString& name);
QString decodeName(const QByteArray& bytes);

}  // namespace focuvia::vx3
