// The dBase file layout: the 32-byte header, the field descriptors, and the encoding of
// one field's value in a record.
//
//   header:  0 version, 1..3 date of last change (YY-1900, MM, DD), 4..7 record count,
//            8..9 header length, 10..11 record length, 28 production-index flag,
//            29 code-page mark; then one 32-byte descriptor per field (11-byte name,
//            type, 4 bytes offset, width, decimals) and the terminator 0x0D. FoxPro
//            (0x30) tables keep a 263-byte back-link area after the terminator.
//   record:  one deletion byte (' ' live, '*' deleted) and the fields side by side;
//            after the last record an end mark 0x1A.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

namespace focuvia {
struct ColumnDef;
}

namespace focuvia::dbf {

inline constexpr int kHeaderSize = 32;
inline constexpr int kFieldSize = 32;
inline constexpr int kFoxBacklink = 263;
// Bytes a sound header may hold after the descriptors' terminator: the back-link area and
// one pad byte.
inline constexpr int kHeaderSlack = kFoxBacklink + 1;
inline constexpr uint8_t kDbase3 = 0x03;
inline constexpr uint8_t kFoxPro = 0x30;
inline constexpr uint8_t kCodepage1250 = 0xC8;

struct Field {
    QString name;      // as stored, upper case in our own files
    char type = 'C';   // C N F D L M (read also: I B Y T)
    int width = 0;
    int decimals = 0;
    int offset = 0;    // position in the record, after the deletion byte
};

struct Header {
    uint8_t version = kDbase3;
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    uint8_t indexFlag = 0;   // byte 28
    uint8_t codepage = 0;    // byte 29
    std::vector<Field> fields;

    bool hasMemo() const;
    int fieldIndex(const QString& name) const;  // without regard to case; -1 when absent
};

// Reads the header and field descriptors from the first bytes of a file. Throws
// StorageError naming `path` for anything that cannot be a dBase table.
Header parseHeader(const unsigned char* bytes, size_t n, const QString& path);
// What is wrong with a record count of `count` in a file holding `whole` whole records
// after its header, or "" when they agree. `atEnd` is the byte just past the counted
// records (-1 past the file): records present beyond the count are damage (an append of
// another program that did not get to write its count) unless an end mark stands first.
QString countDamage(uint32_t count, int64_t whole, int atEnd);
// Bytes of a header for these fields (offsets and lengths computed here).
std::string buildHeader(Header& h);
void stampHeader(unsigned char* header32, uint32_t count);  // count and today's date

// Fields of a header from column definitions; throws StorageError on a bad definition.
std::vector<Field> fieldsFrom(const QList<ColumnDef>& columns, const QString& path);
QList<ColumnDef> columnsOf(const Header& h);

// A value to store in a field.
struct Value {
    enum Kind { Null, Int, Real, Text } kind = Null;
    int64_t i = 0;
    double d = 0;
    std::string text;  // UTF-8
    static Value null() { return {}; }
    static Value ofInt(int64_t v) { Value x; x.kind = Int; x.i = v; return x; }
    static Value ofReal(double v) { Value x; x.kind = Real; x.d = v; return x; }
    static Value ofText(std::string v) { Value x; x.kind = Text; x.text = std::move(v); return x; }
};

// Writes the value into the field's bytes (out has field.width bytes). Returns false with
// a Romanian reason when the value does not fit the field.
bool encodeField(const Field& field, const Value& value, unsigned char* out, QString* reason);

// Reading a field's bytes.
// Number: false for a blank (or unreadable) field; isInt tells which of i / d holds it.
bool parseNumber(const unsigned char* p, int width, int64_t* i, double* d, bool* isInt);
// Date "YYYYMMDD" -> "YYYY-MM-DD" into out (10 chars); false for blank or invalid.
bool parseDate(const unsigned char* p, char* out);
// Logical: 1, 0, or -1 for blank / unknown.
int parseLogical(unsigned char c);
// The length of a text field once trailing blanks (and NULs) are cut.
int trimmedLength(const unsigned char* p, int width);

// A date typed as "YYYY-MM-DD" (optionally followed by a time), "dd.MM.yyyy" or
// "YYYYMMDD" -> "YYYYMMDD" (and a closing NUL); false when it is no valid calendar date.
bool dateToStorage(const std::string& text, char out[9]);

}  // namespace focuvia::dbf
