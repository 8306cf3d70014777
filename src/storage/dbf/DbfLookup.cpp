// Rows of one column by value (see DbfLookup.h).
#include "storage/dbf/DbfLookup.h"

#include "storage/dbf/DbfFile.h"

#include <algorithm>
#include <cstring>

namespace focuvia::dbf {
namespace {

// Builds and queries an in-memory index from a column's values to row numbers. Each field is
// reduced to a 64-bit hash: the top 16 bits choose a bucket, and the low 32 bits are stored there
// beside the row number. The constructor fills the buckets once, noteChanged keeps later writes in
// separate sorted lists, and candidates merges the two. Equal values must hash alike on every
// path, because a mismatch would lose rows, while a collision only proposes one row too many.
inline uint64_t mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

}  // namespace

// The length is part of the seed because the last word is padded with zeros: "A" and "A" plus a
// NUL give the same tail word but different seeds.
uint64_t bytesKey(const unsigned char* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = mix(h ^ w);
    }
    uint64_t w = 0;
    for (size_t k = 0; i + k < n; ++k) w |= uint64_t(p[i + k]) << (8 * k);
    return mix(h ^ w ^ 0x5bd1e995ull);
}

uint64_t numberKey(double value) {
    if (value == 0) value = 0;  // -0 and 0 are one value
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return mix(bits ^ 0x9e3779b97f4a7c15ull);
}

bool fieldKey(const Field& f, const unsigned char* p, uint64_t* key) {
    switch (f.type) {
    case 'N':
    case 'F': {
        int64_t i = 0;
        double d = 0;
        bool isInt = false;
        if (!parseNumber(p, f.width, &i, &d, &isInt)) return false;
        *key = numberKey(d);
        return true;
    }
    case 'D':
        *key = bytesKey(p, size_t(f.width));
        return true;
    // bytesKey does not trim, so a text looked for must be cut the same way before it is hashed;
    // its length alone would otherwise change the key.
    default: {
        int n = f.width;
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
        *key = bytesKey(p, size_t(n));
        return true;
    }
    }
}

ColumnLookup::ColumnLookup(const DbfFile& file, int field) : field_(field) {
    const Field& f = file.fields()[size_t(field)];
    rows_ = file.rowCount();
    constexpr size_t kBuckets = size_t(1) << kBucketBits;
    std::vector<uint64_t> keys(static_cast<size_t>(rows_));
    // A separate flag is needed because any 64-bit pattern, zero included, can be a real key.
    std::vector<uint8_t> has(static_cast<size_t>(rows_), 0);
    std::vector<uint32_t> count(kBuckets + 1, 0);
    const int offset = f.offset;
    for (int64_t i = 0; i < rows_; ++i) {
        if (i + 256 < rows_) file.prefetch(i + 256, offset);
        const unsigned char* rec = file.record(i);
        if (DbfFile::isDeleted(rec)) continue;
        uint64_t k;
        if (!fieldKey(f, rec + offset, &k)) continue;
        keys[size_t(i)] = k;
        has[size_t(i)] = 1;
        // Counting one slot higher lets the running sum turn count[b] into the start of bucket b:
        // two rows in bucket 0 and three in bucket 1 give 0, 2, 5.
        ++count[size_t(k >> (64 - kBucketBits)) + 1];
    }
    for (size_t b = 0; b < kBuckets; ++b) count[b + 1] += count[b];
    // Copied before the fill, which advances count[b] as its write cursor.
    bucketStart_ = count;
    entries_.resize(count[kBuckets]);
    // Taking the rows in order leaves each bucket ascending by row, which the merge in candidates
    // relies on.
    for (int64_t i = 0; i < rows_; ++i) {
        if (!has[size_t(i)]) continue;
        const uint64_t k = keys[size_t(i)];
        entries_[count[size_t(k >> (64 - kBucketBits))]++] = (k << 32) | uint64_t(uint32_t(i));
    }
    // Rows per value, counted in the first buckets until a few thousand entries are seen
    // (the keys are hashes, so any run of buckets is a fair sample of the values).
    size_t seen = 0, distinct = 0;
    std::vector<uint32_t> highs;
    for (size_t b = 0; b < kBuckets && (seen < 4096 || b < 256); ++b) {
        highs.clear();
        for (uint32_t e = bucketStart_[b]; e < bucketStart_[b + 1]; ++e) highs.push_back(uint32_t(entries_[e] >> 32));
        std::sort(highs.begin(), highs.end());
        distinct += size_t(std::unique(highs.begin(), highs.end()) - highs.begin());
        seen += highs.size();
    }
    rowsPerKey_ = distinct > 0 ? double(seen) / double(distinct) : 1.0;
}

void ColumnLookup::candidates(uint64_t key, std::vector<uint32_t>& out) const {
    out.clear();
    const size_t b = size_t(key >> (64 - kBucketBits));
    const uint64_t low = key & 0xffffffffull;
    auto c = std::lower_bound(changedKeys_.begin(), changedKeys_.end(), std::pair<uint64_t, uint32_t>(key, 0));
    const auto cEnd = changedKeys_.end();
    // Merges two ascending lists: built rows 3 and 9 with changed rows 5 and 9 come out as 3, 5,
    // 9.
    for (uint32_t e = bucketStart_[b]; e < bucketStart_[b + 1]; ++e) {
        const uint64_t entry = entries_[e];
        if ((entry >> 32) != low) continue;
        const uint32_t row = uint32_t(entry);
        for (; c != cEnd && c->first == key && c->second < row; ++c) out.push_back(c->second);
        if (c != cEnd && c->first == key && c->second == row) ++c;
        out.push_back(row);
    }
    for (; c != cEnd && c->first == key; ++c) out.push_back(c->second);
}

bool ColumnLookup::noteChanged(const DbfFile& file, const std::vector<int64_t>& rows, int64_t rowCount) {
    const Field& f = file.fields()[size_t(field_)];
    const size_t before = changed_.size(), keysBefore = changedKeys_.size();
    for (int64_t r : rows) {
        if (r < 0 || r >= rowCount) continue;
        changed_.push_back(uint32_t(r));
        const unsigned char* rec = file.record(r);
        uint64_t k;
        if (!DbfFile::isDeleted(rec) && fieldKey(f, rec + f.offset, &k)) changedKeys_.emplace_back(k, uint32_t(r));
    }
    // Only the tail added by this call is unsorted, so it is sorted alone and merged into the
    // front.
    std::sort(changed_.begin() + std::ptrdiff_t(before), changed_.end());
    std::inplace_merge(changed_.begin(), changed_.begin() + std::ptrdiff_t(before), changed_.end());
    changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
    std::sort(changedKeys_.begin() + std::ptrdiff_t(keysBefore), changedKeys_.end());
    std::inplace_merge(changedKeys_.begin(), changedKeys_.begin() + std::ptrdiff_t(keysBefore), changedKeys_.end());
    changedKeys_.erase(std::unique(changedKeys_.begin(), changedKeys_.end()), changedKeys_.end());
    rows_ = rowCount;
    // With 100000 rows up to 25000 changes are kept; with 8000 rows the floor of 4096 applies.
    return int64_t(changed_.size()) <= mostListedChanges(rowCount);
}

size_t ColumnLookup::memoryBytes() const {
    return bucketStart_.capacity() * sizeof(uint32_t) + entries_.capacity() * sizeof(uint64_t) +
           changed_.capacity() * sizeof(uint32_t) + changedKeys_.capacity() * sizeof(changedKeys_[0]);
}

}  // namespace focuvia::dbf
