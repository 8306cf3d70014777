// Where the large benchmarks keep their generated data, and the marker that tells a data
// folder made earlier for the same row count and generator version, so that it is reused.
#pragma once

#include "core/Workplace.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>

namespace focuvia::bench {

// FOCUVIA_BENCH_ROWS, 1,000,000 when unset.
inline int64_t benchRows() {
    const char* r = std::getenv("FOCUVIA_BENCH_ROWS");
    return r ? std::atoll(r) : 1000000;
}

// FOCUVIA_BENCH_DIR, /tmp/focuvia-bench when unset.
inline QString benchDir() {
    const char* d = std::getenv("FOCUVIA_BENCH_DIR");
    return d ? QString(d) : QString("/tmp/focuvia-bench");
}

// A benchmark's own program folder under benchDir(), with Data and Temp made, and the
// Workplace on its Data folder.
inline Workplace benchWorkplace(const QString& name) {
    const QString root = benchDir() + "/" + name;
    QDir().mkpath(root + "/Data");
    QDir().mkpath(root + "/Temp");
    return workplaceForDataFolder(root + "/Data");
}

// made.txt in a benchmark's folder: "ROWS VERSION" of the data it holds.
class MadeMarker {
public:
    MadeMarker(const QString& folder, int64_t rows, int version)
        : path_(folder + "/made.txt"), want_(QByteArray::number(qlonglong(rows)) + " " + QByteArray::number(version)) {}
    // The folder holds data made for these rows and this version.
    bool current() const {
        QFile m(path_);
        return m.open(QIODevice::ReadOnly) && m.readAll() == want_;
    }
    // Called once the data are made.
    void write() const {
        QFile out(path_);
        out.open(QIODevice::WriteOnly);
        out.write(want_);
    }

private:
    QString path_;
    QByteArray want_;
};

}  // namespace focuvia::bench
