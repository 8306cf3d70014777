// The rows of one column by value, held in memory so that a filter `column = value` on a
// large table reads only the rows that can match instead of every row.
//
// A lookup describes the table exactly as it was when it was built (the file's identity,
// size, change times and the change mark every writer of this program puts in the header;
// DbfFile compares them under each lock and drops its lookups when anything differs).
// Writes made here keep it current: the rows they touched are listed and always looked at.
// It only proposes rows: the scan still compares every proposed row's bytes, so a lookup
// may propose too many rows, never too few.
#pragma once

#include "storage/dbf/DbfFormat.h"

#include <cstdint>
#include <vector>

namespace focuvia::dbf {

class DbfFile;

// The hash of a field's value under the equality the scans apply: numbers by value ("5",
// " 5.00" and "5," are one key), texts without their trailing blanks and NULs, dates by
// their 8 digits. False for a field that equals nothing (a blank number or date).
bool fieldKey(const Field& field, const unsigned char* bytes, uint64_t* key);
// The same hash for a value looked for: a number, or the stored bytes of a text or date.
uint64_t numberKey(double value);
uint64_t bytesKey(const unsigned char* bytes, size_t n);

// How many changed rows a lookup keeps listing (and a change may list) before it is
// dropped and built again: the changed rows are looked up by their new keys, so a
// quarter of the table (about 5 bytes a row more) still costs less than a new build.
inline int64_t mostListedChanges(int64_t rows) { return rows / 4 > 4096 ? rows / 4 : 4096; }

class ColumnLookup {
public:
    // Reads the field of every live row the file holds under the current lock.
    ColumnLookup(const DbfFile& file, int field);

    int field() const { return field_; }
    int64_t rows() const { return rows_; }
    // Rows that may hold `key`, ascending, each once: the rows with that key when built,
    // and the rows changed since that held it after a change.
    void candidates(uint64_t key, std::vector<uint32_t>& out) const;
    // Rows written since the build (changed or appended), read again from `file` as they
    // stand now; false when there are too many to keep listing and the lookup should be
    // dropped.
    bool noteChanged(const DbfFile& file, const std::vector<int64_t>& rows, int64_t rowCount);
    size_t memoryBytes() const;
    // About how many rows one value has (rows proposed for a key that is present), from
    // the keys of a sample of the buckets; what a filter through this lookup costs.
    double rowsPerKey() const { return rowsPerKey_; }

private:
    static constexpr int kBucketBits = 16;
    int field_;
    int64_t rows_ = 0;                 // rows readable when built (or last noted)
    std::vector<uint32_t> bucketStart_;  // 2^16 + 1 positions into entries_
    std::vector<uint64_t> entries_;      // (low 32 bits of key) << 32 | row, by bucket, rows ascending
    std::vector<uint32_t> changed_;      // sorted, unique
    // the keys the changed rows were given, (key, row) sorted; a row changed twice has an
    // entry for each value (the older one only proposes it in vain)
    std::vector<std::pair<uint64_t, uint32_t>> changedKeys_;
    double rowsPerKey_ = 1;
};

}  // namespace focuvia::dbf
