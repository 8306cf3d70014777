// A zip container written front to back: each entry is deflated while its bytes arrive,
// so a part of any size passes through a small buffer.
//
//   ZipStream z(path);                 // never over an existing file
//   z.begin("xl/worksheets/sheet1.xml", 1);
//   z.write(text);                     // as often as needed
//   z.end();
//   z.finish();                        // the directory; the file is complete
//
// An entry's bytes are deflated on a second thread while the caller makes the next ones
// (at most four pieces of 64 KiB wait), so the packing costs the caller little; the bytes written are
// the same as when packed in line.
//
// Errors throw XlsxError with a Romanian text naming the file; a stream destroyed before
// finish() removes what it wrote.
#pragma once

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace focuvia::xlsx {

class ZipStream {
public:
    explicit ZipStream(const QString& path);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    void begin(const std::string& name, int level);
    void write(std::string_view bytes);
    void end();
    void finish();
    // Closes and removes the unfinished file.
    void discard();

private:
    struct Entry {
        std::string name;
        uint32_t crc = 0;
        uint64_t compressed = 0, size = 0;
        uint64_t offset = 0;
    };
    void out(const void* p, size_t n);
    void flushOut();
    void deflateSome(const std::string& bytes, bool last);
    [[noreturn]] void fail(const QString& why);
    // The packing thread: pieces of the open entry in the order written.
    void hand(std::string&& piece);
    void drain();
    void stopWorker();
    void work();

    QString path_;
    int fd_ = -1;
    bool finished_ = false;
    uint64_t position_ = 0;
    std::string outBuf_;
    std::vector<Entry> entries_;
    bool inEntry_ = false;
    void* z_ = nullptr;  // z_stream of the open entry
    std::string inBuf_;
    std::thread worker_;
    std::thread::id workerId_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> queue_;
    bool busy_ = false, stop_ = false;
    QString workerError_;
    uint16_t dosTime_ = 0, dosDate_ = 0;
};

}  // namespace focuvia::xlsx
