// Each value is a type byte followed by its bytes; texts are stored as their UTF-16 units,
// so reading them back is one copy.
#include "reports/xlsx/RowSpool.h"

#include "reports/xlsx/XlsxTemplate.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>
#include <cstring>

namespace focuvia::xlsx {

namespace {

// Spills rows of QVariants into a temporary file and plays them back in order. append encodes a
// row as a qint32 value count followed by tagged values into buffer_, which goes to the file once
// it holds 256 KiB; forEach first flushes the rest, then decodes the file from its start through a
// second handle, so it can run again. encode and the switch in forEach mirror each other: a tag,
// width or order changed in one must change in the other, and new tags belong in both.
enum Tag : unsigned char {
    TInvalid = 0, TNull, TLong, TDouble, TString, TBytes, TDate, TDateTime, TBool, TInt, TOther
};

template <typename T>
void put(std::string& b, const T& v) {
    b.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void encode(std::string& b, const QVariant& v) {
    if (!v.isValid()) { b += char(TInvalid); return; }
    const int id = v.typeId();
    // Null texts and null byte arrays pass this branch by: they go under their own tags with
    // length -1, so they come back null rather than empty. Another null keeps just its type id, so
    // a null double is read back as a null of type double.
    if (v.isNull() && id != QMetaType::QString && id != QMetaType::QByteArray) {
        b += char(TNull);
        put(b, qint32(id));
        return;
    }
    switch (id) {
    case QMetaType::LongLong: b += char(TLong); put(b, v.toLongLong()); return;
    case QMetaType::Double: b += char(TDouble); put(b, v.toDouble()); return;
    case QMetaType::Int: b += char(TInt); put(b, qint32(v.toInt())); return;
    case QMetaType::Bool: b += char(TBool); b += char(v.toBool() ? 1 : 0); return;
    case QMetaType::QString: {
        const QString s = v.toString();
        b += char(TString);
        // The length counts UTF-16 units, not bytes: "abc" is stored as 3 and followed by 6 bytes.
        // -1 marks a null string, 0 an empty one.
        put(b, qint32(s.isNull() ? -1 : s.size()));
        b.append(reinterpret_cast<const char*>(s.constData()), size_t(s.size()) * 2);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray a = v.toByteArray();
        b += char(TBytes);
        put(b, qint32(a.isNull() ? -1 : a.size()));
        b.append(a.constData(), size_t(a.size()));
        return;
    }
    case QMetaType::QDate: b += char(TDate); put(b, qint64(v.toDate().toJulianDay())); return;
    case QMetaType::QDateTime: b += char(TDateTime); put(b, qint64(v.toDateTime().toMSecsSinceEpoch())); return;
    default: {
        QByteArray a;
        QDataStream ds(&a, QIODevice::WriteOnly);
        ds << v;
        b += char(TOther);
        put(b, qint32(a.size()));
        b.append(a.constData(), size_t(a.size()));
    }
    }
}

// Reads the file back in large pieces.
class Reader {
public:
    explicit Reader(QFile& f) : f_(f) {}
    // Makes n unread bytes available at pos_; take and bytes do no check of their own, so forEach
    // calls this before them. Unread bytes move to the front and at least 1 MiB is asked for.
    // False means the file ended or failed first. The buffer may move here, so a pointer from
    // bytes holds only until the next call.
    bool need(size_t n) {
        if (buf_.size() - pos_ >= n) return true;
        buf_.erase(0, pos_);
        pos_ = 0;
        while (buf_.size() < n) {
            const size_t want = std::max<size_t>(n - buf_.size(), 1 << 20);
            const size_t had = buf_.size();
            buf_.resize(had + want);
            const qint64 got = f_.read(buf_.data() + had, qint64(want));
            buf_.resize(had + size_t(std::max<qint64>(got, 0)));
            if (got <= 0) return false;
        }
        return true;
    }
    template <typename T>
    T take() {
        T v;
        std::memcpy(&v, buf_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return v;
    }
    const char* bytes(size_t n) {
        const char* p = buf_.data() + pos_;
        pos_ += n;
        return p;
    }

private:
    QFile& f_;
    std::string buf_;
    size_t pos_ = 0;
};

}  // namespace

RowSpool::RowSpool(const QString& tempFolder) : tempFolder_(tempFolder) {}
RowSpool::~RowSpool() = default;

// Const because forEach, itself const, has to push out the rows still in memory; that is why
// buffer_ is mutable. The buffer is cleared after the write has succeeded, not before.
void RowSpool::flush() const {
    if (buffer_.empty()) return;
    if (!file_->isOpen() || file_->write(buffer_.data(), qint64(buffer_.size())) != qint64(buffer_.size()) ||
        !file_->flush())
        throw XlsxError(QString("\rNu pot scrie fisierul temporar %1:\r%2").arg(file_->fileName(), file_->errorString()));
    buffer_.clear();
}

void RowSpool::append(const QStringList& columns, const QVariantList& row) {
    if (!file_) {
        QDir().mkpath(tempFolder_);
        file_ = std::make_unique<QTemporaryFile>(QDir(tempFolder_).filePath("XLSRows-XXXXXX.tmp"));
        if (!file_->open())
            throw XlsxError(QString("\rNu pot crea un fisier temporar in %1:\r%2").arg(tempFolder_, file_->errorString()));
    }
    // The first non-empty list of names stays, whether it came from here or from setColumns; later
    // rows do not change it.
    if (columns_.isEmpty()) columns_ = columns;
    put(buffer_, qint32(row.size()));
    for (const QVariant& v : row) encode(buffer_, v);
    ++count_;
    if (buffer_.size() >= (256u << 10)) flush();
}

void RowSpool::forEach(const std::function<void(const QVariantList&)>& onRow) const {
    // The file is created by the first append, so without rows file_ is still null and must not be
    // reached.
    if (!count_) return;
    flush();
    // A handle of its own leaves the write position of file_ at the end, so rows can still be
    // appended after a reading.
    QFile in(file_->fileName());
    if (!in.open(QIODevice::ReadOnly))
        throw XlsxError(QString("\rNu pot citi fisierul temporar %1:\r%2").arg(in.fileName(), in.errorString()));
    Reader r(in);
    auto damaged = [&] { return XlsxError(QString("\rFisierul temporar %1 este deteriorat.").arg(in.fileName())); };
    QVariantList row;
    for (qint64 k = 0; k < count_; ++k) {
        if (!r.need(4)) throw damaged();
        const qint32 n = r.take<qint32>();
        row.clear();
        row.reserve(n);
        for (qint32 i = 0; i < n; ++i) {
            if (!r.need(1)) throw damaged();
            const auto tag = Tag(r.take<unsigned char>());
            switch (tag) {
            case TInvalid: row << QVariant(); break;
            case TNull: if (!r.need(4)) throw damaged(); row << QVariant(QMetaType(r.take<qint32>())); break;
            case TLong: if (!r.need(8)) throw damaged(); row << QVariant(r.take<qint64>()); break;
            case TDouble: if (!r.need(8)) throw damaged(); row << QVariant(r.take<double>()); break;
            case TInt: if (!r.need(4)) throw damaged(); row << QVariant(int(r.take<qint32>())); break;
            case TBool: if (!r.need(1)) throw damaged(); row << QVariant(r.take<unsigned char>() != 0); break;
            case TDate: if (!r.need(8)) throw damaged(); row << QVariant(QDate::fromJulianDay(r.take<qint64>())); break;
            case TDateTime:
                if (!r.need(8)) throw damaged();
                row << QVariant(QDateTime::fromMSecsSinceEpoch(r.take<qint64>()));
                break;
            case TString: {
                if (!r.need(4)) throw damaged();
                const qint32 len = r.take<qint32>();
                if (len < 0) { row << QVariant(QString()); break; }
                if (!r.need(size_t(len) * 2)) throw damaged();
                QString s(len, Qt::Uninitialized);
                std::memcpy(s.data(), r.bytes(size_t(len) * 2), size_t(len) * 2);
                row << QVariant(std::move(s));
                break;
            }
            case TBytes: {
                if (!r.need(4)) throw damaged();
                const qint32 len = r.take<qint32>();
                if (len < 0) { row << QVariant(QByteArray()); break; }
                if (!r.need(size_t(len))) throw damaged();
                row << QVariant(QByteArray(r.bytes(size_t(len)), len));
                break;
            }
            case TOther: {
                if (!r.need(4)) throw damaged();
                const qint32 len = r.take<qint32>();
                if (len < 0 || !r.need(size_t(len))) throw damaged();
                QByteArray a(r.bytes(size_t(len)), len);
                QDataStream ds(a);
                QVariant v;
                ds >> v;
                row << v;
                break;
            }
            default: throw damaged();
            }
        }
        // The same list object is refilled for the next row; a callback that wants to keep the row
        // has to copy it, as toResultSet does.
        onRow(row);
    }
}

ResultSet RowSpool::toResultSet() const {
    std::vector<QVariantList> rows;
    rows.reserve(size_t(count_));
    forEach([&](const QVariantList& r) { rows.push_back(r); });
    return ResultSet(columns_, std::move(rows));
}

}  // namespace focuvia::xlsx
