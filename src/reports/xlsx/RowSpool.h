// Rows of a query kept in a temporary file instead of memory, to be read back once or more
// in the order they were added: the streamed workbook sheets read their rows from it.
//
//   RowSpool spool(w.tempFolder);
//   db.forEach(sql, params, [&](const QStringList& cols, const QVariantList& r) { spool.append(cols, r); return true; });
//   spool.forEach([&](const QVariantList& r) { ... });
//
// The values keep their types (null, integers, doubles, texts, dates, booleans, bytes).
// A failed write or read of the file throws XlsxError.
#pragma once

#include "storage/sql/Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <string>

class QTemporaryFile;

namespace focuvia::xlsx {

class RowSpool {
public:
    explicit RowSpool(const QString& tempFolder);
    ~RowSpool();
    RowSpool(const RowSpool&) = delete;
    RowSpool& operator=(const RowSpool&) = delete;

    // The first row added sets the column names.
    void append(const QStringList& columns, const QVariantList& row);
    qint64 count() const { return count_; }
    const QStringList& columns() const { return columns_; }
    void setColumns(const QStringList& columns) { if (columns_.isEmpty()) columns_ = columns; }

    // Every row in the order added.
    void forEach(const std::function<void(const QVariantList&)>& onRow) const;
    // All rows in memory (for small spools and the writer's in-memory path).
    ResultSet toResultSet() const;

private:
    void flush() const;
    QString tempFolder_;
    std::unique_ptr<QTemporaryFile> file_;
    QStringList columns_;
    qint64 count_ = 0;
    mutable std::string buffer_;
};

}  // namespace focuvia::xlsx
