// The "dbf" SQLite virtual-table module: a dBase file as an SQLite table.
//
//   CREATE VIRTUAL TABLE temp."<name>" USING dbf(<slot>)
//
// <slot> is the number of the DbfFile in the FileSlots given when the module was
// registered (the Database keeps one open DbfFile per file). Columns are the file's
// fields with the affinity of their type (N without decimals INTEGER, N with decimals
// and F REAL, C D M TEXT, L INTEGER); rowid is the 1-based record number. Rows marked
// deleted are not seen.
//
// Reading: an equality on one column (WHERE LUNACRT = ?) is pushed down into the scan and
// tested on the field's bytes; SQLite checks the condition again, so the push-down may
// only let through too much, never too little. Writing: rows are staged by xUpdate and
// applied by xSync through DbfFile::commit (journaled); xRollback forgets them.
#pragma once

#include "storage/dbf/DbfFile.h"

#include <memory>
#include <sqlite3.h>
#include <vector>

namespace focuvia::sql {

using FileSlots = std::vector<std::shared_ptr<dbf::DbfFile>>;

// Registers the module on the connection; fileSlots must outlive it.
int registerDbfModule(sqlite3* db, FileSlots* fileSlots);

// A value of a statement as the table stores it (what an UPDATE or INSERT hands the table).
dbf::Value storedValue(sqlite3_value* v);

}  // namespace focuvia::sql
