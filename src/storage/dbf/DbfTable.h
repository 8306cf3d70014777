// Record-by-record access to a dBase table: walk the rows, append, edit and post, mark
// rows deleted. Values are those of the SQL layer (see storage/sql/Database.h): CHAR as
// trimmed QString, NUMERIC as qint64 (no decimals) or double, DATE as "YYYY-MM-DD",
// LOGICAL as qint64 1/0, blanks as an invalid QVariant.
//
//   DbfTable t(w.table("Log"));            // found whatever the case of the name
//   t.append();
//   t.setValue("IDLOG", 12);
//   t.setValue("DATAL", QDate::currentDate());
//   t.post();                               // on disk, visible to every workstation
//
//   for (bool ok = t.first(); ok; ok = t.next()) total += t.value("VENIT").toDouble();
//
// Each post() is one change, all or nothing. Between begin() and commit() the table stays
// locked for this handle and every posted row is applied together at commit() (fast bulk
// appends); rollback() or destroying the handle forgets them.
#pragma once

#include "storage/dbf/DbfFile.h"
#include "storage/sql/Database.h"

#include <QVariant>
#include <memory>
#include <string>

namespace focuvia::dbf {

// QVariant <-> stored value.
Value toValue(const QVariant& v);

class DbfTable {
public:
    enum Mode { ReadWrite, ReadOnly };
    explicit DbfTable(const QString& path, Mode mode = ReadWrite);
    ~DbfTable();
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    // Creates a table file (dBase III by default; FoxPro 0x30 when asked).
    static void create(const QString& path, const QList<ColumnDef>& columns, const CreateOptions& options = {});

    const QString& path() const { return file_->path(); }
    QList<ColumnDef> columns() const;
    int fieldIndex(const QString& name) const;  // without regard to case; -1 when absent
    uint8_t version() const { return file_->header().version; }
    QStringList problems() const { return file_->problems(); }
    // Rows in the file, deleted ones included, as of the latest read.
    qint64 recordCount();

    // Walking over the rows not marked deleted (all rows with setShowDeleted(true)).
    void setShowDeleted(bool show) { showDeleted_ = show; }
    bool first();
    bool next();
    bool seek(qint64 recNo);  // 1-based record number
    bool atEnd() const { return current_ < 0; }
    qint64 recNo() const { return current_ + 1; }
    bool isDeleted() const;
    QVariant value(int field) const;
    QVariant value(const QString& name) const;

    // Changing rows.
    void append();                 // a new blank row in the buffer
    void edit();                   // the current row into the buffer
    void setValue(int field, const QVariant& v);
    void setValue(const QString& name, const QVariant& v);
    qint64 post();                 // writes the buffer; returns the row's record number
    void cancel();
    void markDeleted(bool deleted = true);  // the current row

    void begin();
    void commit();
    void rollback();

private:
    bool load(int64_t index, bool forward);
    int requireField(const QString& name) const;
    QVariant decode(int field, const unsigned char* rec) const;

    std::shared_ptr<DbfFile> file_;
    bool showDeleted_ = false;
    bool inBatch_ = false;
    int64_t current_ = -1;
    std::string row_;     // bytes of the current row
    std::string buffer_;  // row being appended or edited
    enum { Idle, Appending, Editing } state_ = Idle;
};

}  // namespace focuvia::dbf
