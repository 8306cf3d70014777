// Record-by-record access over DbfFile.
#include "storage/dbf/DbfTable.h"

#include "storage/dbf/DbfText.h"
#include "storage/dbf/StorageError.h"

#include <QDate>
#include <QDateTime>
#include <cstring>

namespace focuvia::dbf {

// Gives a cursor over one table file, converting between QVariant values and record bytes. load
// copies a record into row_ under a read lock, so values can be read after the lock is gone.
// append and edit prepare buffer_, setValue encodes into it, and post stages it in the file or
// cancel drops it. Outside a batch each write takes the lock and commits by itself; between begin
// and commit or rollback the write lock stays held and writes are only staged.
Value toValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return Value::null();
    switch (v.typeId()) {
    case QMetaType::Bool: return Value::ofInt(v.toBool() ? 1 : 0);
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long: case QMetaType::LongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::ULong: case QMetaType::ULongLong:
        return Value::ofInt(v.toLongLong());
    case QMetaType::Double: case QMetaType::Float: return Value::ofReal(v.toDouble());
    case QMetaType::QDate: return Value::ofText(v.toDate().toString("yyyy-MM-dd").toStdString());
    // The time of day is dropped: 5 March 2024 14:30 becomes "2024-03-05", one of the forms
    // dateToStorage accepts.
    case QMetaType::QDateTime: return Value::ofText(v.toDateTime().date().toString("yyyy-MM-dd").toStdString());
    case QMetaType::QByteArray: return Value::ofText(v.toByteArray().toStdString());
    default: return Value::ofText(v.toString().toUtf8().toStdString());
    }
}

DbfTable::DbfTable(const QString& path, Mode mode)
    : file_(DbfFile::open(DbfFile::resolvePath(path), mode == ReadWrite)) {
    file_->holdOpen();
}

// A batch still open is discarded, not committed. Exceptions are swallowed because one leaving a
// destructor would end the program.
DbfTable::~DbfTable() {
    file_->releaseOpen();
    if (inBatch_) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

// fieldsFrom runs first, so a bad column definition throws before DbfFile::create is entered.
void DbfTable::create(const QString& path, const QList<ColumnDef>& columns, const CreateOptions& options) {
    DbfFile::create(path, fieldsFrom(columns, path), options);
}

QList<ColumnDef> DbfTable::columns() const { return columnsOf(file_->header()); }

int DbfTable::fieldIndex(const QString& name) const { return file_->header().fieldIndex(name); }

int DbfTable::requireField(const QString& name) const {
    const int i = fieldIndex(name);
    if (i < 0) throw StorageError(QString("Tabela \"%1\" nu are coloana %2.").arg(path(), name));
    return i;
}

// Deleted records are counted too, so this can exceed the number of rows that first and next
// visit.
qint64 DbfTable::recordCount() {
    file_->lockRead();
    const qint64 n = file_->rowCount();
    file_->unlock();
    return n;
}

// With forward set, deleted records are stepped over: if record 0 is deleted, first() lands on
// index 1. When nothing is found the cursor is cleared, but an exception leaves the previous row
// in place.
bool DbfTable::load(int64_t index, bool forward) {
    file_->lockRead();
    try {
        while (index >= 0 && index < file_->rowCount()) {
            const unsigned char* r = file_->record(index);
            if (showDeleted_ || !DbfFile::isDeleted(r)) {
                row_.assign(reinterpret_cast<const char*>(r), file_->header().recordLength);
                current_ = index;
                file_->unlock();
                return true;
            }
            // seek asks for one exact record, so a deleted one counts as not found instead of
            // sliding to its neighbour.
            if (!forward) break;
            ++index;
        }
    } catch (...) {
        file_->unlock();
        throw;
    }
    file_->unlock();
    current_ = -1;
    row_.clear();
    return false;
}

bool DbfTable::first() { return load(0, true); }
bool DbfTable::next() { return current_ >= 0 && load(current_ + 1, true); }
// Record numbers start at 1 and indexes at 0; seek(0) becomes index -1, finds nothing and clears
// the cursor.
bool DbfTable::seek(qint64 recNo) { return load(recNo - 1, false); }

bool DbfTable::isDeleted() const { return !row_.empty() && row_[0] == '*'; }

QVariant DbfTable::decode(int field, const unsigned char* rec) const {
    const Field& f = file_->fields().at(size_t(field));
    const unsigned char* p = rec + f.offset;
    switch (f.type) {
    case 'C': {
        std::string u;
        appendText(file_->textCode(), p, size_t(trimmedLength(p, f.width)), u);
        return QString::fromUtf8(u.data(), qsizetype(u.size()));
    }
    case 'N':
    case 'F': {
        int64_t i = 0;
        double d = 0;
        bool isInt = false;
        if (!parseNumber(p, f.width, &i, &d, &isInt)) return {};
        // Only a column without decimals yields integers; a fractional number found in one still
        // comes back as a double.
        if (f.decimals == 0 && isInt) return QVariant(qint64(i));
        return QVariant(d);
    }
    case 'D': {
        char iso[10];
        if (!parseDate(p, iso)) return {};
        return QString::fromLatin1(iso, 10);
    }
    case 'L': {
        const int b = parseLogical(p[0]);
        return b < 0 ? QVariant() : QVariant(qint64(b));
    }
    case 'M': {
        const std::string t = const_cast<DbfFile&>(*file_).memoText(f, rec);
        return QString::fromUtf8(t.data(), qsizetype(t.size()));
    }
    case 'I': {
        if (f.width < 4) return {};  // a damaged header: the field is too short for its type
        int32_t v;
        // Copied rather than cast, since a field may start at any offset and the pointer need not
        // be aligned.
        std::memcpy(&v, p, 4);
        return QVariant(qint64(v));
    }
    case 'B': {
        if (f.width < 8) return {};  // a damaged header: the field is too short for its type
        double v;
        std::memcpy(&v, p, 8);
        return QVariant(v);
    }
    case 'Y': {
        if (f.width < 8) return {};  // a damaged header: the field is too short for its type
        int64_t v;
        std::memcpy(&v, p, 8);
        // The stored integer counts ten-thousandths, so 12345 reads as 1.2345.
        return QVariant(double(v) / 10000.0);
    }
    default: {
        std::string u;
        appendText(file_->textCode(), p, size_t(trimmedLength(p, f.width)), u);
        return QString::fromUtf8(u.data(), qsizetype(u.size()));
    }
    }
}

// During an append or edit this reads buffer_, so values already set are visible before post. An
// empty record or a field index out of range gives a null value.
QVariant DbfTable::value(int field) const {
    const std::string& src = state_ == Idle ? row_ : buffer_;
    if (src.empty() || field < 0 || field >= int(file_->fields().size())) return {};
    return decode(field, reinterpret_cast<const unsigned char*>(src.data()));
}

QVariant DbfTable::value(const QString& name) const { return value(requireField(name)); }

void DbfTable::append() {
    // Blanks do double duty: the first byte marks the record live and the rest leaves the fields
    // blank. current_ is untouched, so cancel returns to the earlier row.
    buffer_.assign(file_->header().recordLength, ' ');
    state_ = Appending;
}

void DbfTable::edit() {
    if (current_ < 0) throw StorageError(QString("Tabela \"%1\": nu este aleasa nicio inregistrare.").arg(path()));
    // The whole record is copied, so fields that are not set, and the deletion byte, are written
    // back as they were loaded.
    buffer_ = row_;
    state_ = Editing;
}

void DbfTable::setValue(int field, const QVariant& v) {
    if (state_ == Idle) throw StorageError(QString("Tabela \"%1\": inregistrarea nu este in editare.").arg(path()));
    const Field& f = file_->fields().at(size_t(field));
    QString why;
    if (!encodeField(f, toValue(v), reinterpret_cast<unsigned char*>(buffer_.data()) + f.offset, &why))
        throw StorageError(QString("Tabela \"%1\", coloana %2: %3.").arg(path(), f.name, why));
}

void DbfTable::setValue(const QString& name, const QVariant& v) { setValue(requireField(name), v); }

qint64 DbfTable::post() {
    if (state_ == Idle) return recNo();
    // Taken outside the try block: if locking itself fails, there is no lock for the handler to
    // release.
    if (!inBatch_) file_->lockWrite();
    int64_t index = -1;
    try {
        const auto* rec = reinterpret_cast<const unsigned char*>(buffer_.data());
        if (state_ == Appending) {
            index = file_->stageAppend(rec);
        } else {
            index = current_;
            file_->stageReplace(index, rec);
        }
        if (!inBatch_) file_->commit();
    } catch (...) {
        if (!inBatch_) file_->unlock();
        throw;
    }
    if (!inBatch_) file_->unlock();
    // Reached only on success. After a failure the state and buffer_ are kept, so the caller can
    // post again or cancel.
    row_ = buffer_;
    current_ = index;
    state_ = Idle;
    return index + 1;
}

void DbfTable::cancel() {
    state_ = Idle;
    buffer_.clear();
}

void DbfTable::markDeleted(bool deleted) {
    if (current_ < 0) throw StorageError(QString("Tabela \"%1\": nu este aleasa nicio inregistrare.").arg(path()));
    // Works on a copy so that row_ shows the new mark only once the write has gone through.
    std::string rec = row_;
    rec[0] = deleted ? '*' : ' ';
    if (!inBatch_) file_->lockWrite();
    try {
        file_->stageReplace(current_, reinterpret_cast<const unsigned char*>(rec.data()));
        if (!inBatch_) file_->commit();
    } catch (...) {
        if (!inBatch_) file_->unlock();
        throw;
    }
    if (!inBatch_) file_->unlock();
    row_ = rec;
}

// Batches do not nest: a second begin does nothing, and the first commit or rollback ends the
// batch.
void DbfTable::begin() {
    if (inBatch_) return;
    file_->lockWrite();
    inBatch_ = true;
}

void DbfTable::commit() {
    if (!inBatch_) return;
    try {
        file_->commit();
    } catch (...) {
        // A failed commit also ends the batch and frees the lock, so a rollback called afterwards
        // does nothing.
        inBatch_ = false;
        file_->unlock();
        throw;
    }
    inBatch_ = false;
    file_->unlock();
}

void DbfTable::rollback() {
    if (!inBatch_) return;
    inBatch_ = false;
    file_->rollback();
    file_->unlock();
}

}  // namespace focuvia::dbf
