// Header parsing and building, and field encoding, of dBase tables.
#include "storage/dbf/DbfFormat.h"

#include "storage/dbf/DbfText.h"
#include "storage/dbf/StorageError.h"
#include "storage/sql/Database.h"

#include <QDate>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace focuvia::dbf {
namespace {

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to uint32_t before the shift, because a top byte of 0x80 or more shifted by
// 24 would not fit a signed int.
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// Low byte first, the order le32 reads back: 0x0102 is stored as 02 01 00 00.
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A version byte outside this list makes parseHeader refuse the table before any length in the
// header is used.
bool knownVersion(uint8_t v) {
    switch (v) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x32:
    case 0x43: case 0x63: case 0x83: case 0x8B: case 0x8E: case 0xCB: case 0xF5: case 0xFB:
        return true;
    default:
        return false;
    }
}

bool daysOk(int y, int m, int d) { return QDate::isValid(y, m, d); }

// `what` is a clause set after the colon, and the full stop is added here, so callers pass it
// without one.
QString bad(const QString& path, const QString& what) {
    return QString("Tabela \"%1\" este deteriorata: %2.").arg(path, what);
}

// Indexes run from 0 to 18, since 10^18 is the largest power of ten an int64_t holds. Users must
// keep their index in that range: parseNumber does so by its digit limit, encodeField by refusing
// more than 18 decimals.
const int64_t kPow10[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL,
                          100000000LL, 1000000000LL, 10000000000LL, 100000000000LL,
                          1000000000000LL, 10000000000000LL, 100000000000000LL,
                          1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
                          1000000000000000000LL};

// Fixed-point text of a scaled integer: mantissa / 10^decimals.
std::string fixedText(int64_t mantissa, int decimals) {
    const bool neg = mantissa < 0;
    // Negating in unsigned arithmetic also gives the right magnitude for the smallest int64_t,
    // which has no positive counterpart.
    uint64_t u = neg ? uint64_t(0) - uint64_t(mantissa) : uint64_t(mantissa);
    std::string digits = std::to_string(u);
    if (decimals > 0) {
        // Zeros are put in front until one digit stands before the point. For -5 with 2 decimals,
        // "5" becomes "005", then "0.05", and the sign makes it "-0.05".
        if (int(digits.size()) <= decimals) digits.insert(0, size_t(decimals + 1 - int(digits.size())), '0');
        digits.insert(digits.size() - size_t(decimals), 1, '.');
    }
    if (neg && u != 0) digits.insert(0, 1, '-');
    return digits;
}

// Parses a number typed as text: optional blanks, sign, digits, "." and digits (or an
// exponent form). False when it is not a number.
bool textToNumber(const std::string& s, double* d, int64_t* i, bool* isInt) {
    // Tabs are trimmed here because parseNumber itself skips only spaces and NUL bytes.
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    // Blank text counts as "not a number", so a caller that wants blank to mean an empty field
    // must test for it first, as encodeField does.
    if (a == b) return false;
    // parseNumber takes the integer pointer before the double pointer, the reverse of this
    // function's own order.
    return parseNumber(reinterpret_cast<const unsigned char*>(s.data() + a), int(b - a), i, d, isInt);
}

}  // namespace

bool Header::hasMemo() const {
    for (const auto& f : fields)
        if (f.type == 'M') return true;
    return false;
}

// Gives the first match or -1. In a header from parseHeader there is at most one, because names
// differing only in case are refused there.
int Header::fieldIndex(const QString& name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// `p` must hold `n` readable bytes, which may be fewer than the header claims. Each inconsistency
// throws a StorageError, so a returned Header has at least one column, unique names and a record
// length equal to the sum of its columns. The record count is taken as it stands; comparing it
// with the records present is the job of countDamage.
Header parseHeader(const unsigned char* p, size_t n, const QString& path) {
    if (n < size_t(kHeaderSize))
        throw StorageError(bad(path, "antetul este incomplet"));
    Header h;
    h.version = p[0];
    if (!knownVersion(h.version))
        throw StorageError(bad(path, QString("versiunea 0x%1 nu este una dBase cunoscuta")
                                         .arg(h.version, 2, 16, QChar('0'))));
    h.recordCount = le32(p + 4);
    h.headerLength = le16(p + 8);
    h.recordLength = le16(p + 10);
    h.indexFlag = p[28];
    h.codepage = p[29];
    // Even the shortest header needs one byte after its fixed part, for the terminator of the
    // descriptors.
    if (h.headerLength < kHeaderSize + 1)
        throw StorageError(bad(path, QString("lungimea antetului (%1) este gresita").arg(h.headerLength)));
    // One byte for the deletion flag and at least one for a column.
    if (h.recordLength < 2)
        throw StorageError(bad(path, QString("lungimea inregistrarii (%1) este gresita").arg(h.recordLength)));
    // The descriptors are read up to their terminator within the bytes present, so that a
    // header length that does not fit them is told apart from a file cut short.
    const size_t limit = std::min<size_t>(n, h.headerLength);
    // Column offsets start at 1 because byte 0 of every record is the deletion flag that
    // DbfFile::isDeleted looks at.
    int offset = 1;
    std::set<QString> names;
    size_t at = kHeaderSize;
    // Stops at the terminator or where a whole descriptor no longer fits within `limit`, so no
    // byte past the buffer is read. `at` then marks the place where the terminator is expected,
    // which the length check below uses.
    for (; at + kFieldSize <= limit && p[at] != 0x0D; at += kFieldSize) {
        const unsigned char* fd = p + at;
        Field f;
        int len = 0;
        while (len < 11 && fd[len] != 0) ++len;
        // Only the bytes before the first NUL are checked; whatever a writer left behind it in the
        // name area is ignored.
        for (int k = 0; k < len; ++k)
            if (fd[k] < 0x20 || fd[k] > 0x7E)
                throw StorageError(bad(path, QString("numele coloanei %1 este gresit").arg(h.fields.size() + 1)));
        f.name = QString::fromLatin1(reinterpret_cast<const char*>(fd), len).trimmed();
        if (f.name.isEmpty())
            throw StorageError(bad(path, QString("coloana %1 nu are nume").arg(h.fields.size() + 1)));
        f.type = char(fd[11]);
        f.width = fd[16];
        f.decimals = fd[17];
        // The type is brought to a capital letter before the tests below, which compare with
        // capitals only.
        if (f.type >= 'a' && f.type <= 'z') f.type = char(f.type - 32);
        if (f.width <= 0)
            throw StorageError(bad(path, QString("coloana %1 are latimea 0").arg(f.name)));
        // The high byte is believed only if the widened column still fits the record. Width byte
        // 44 with decimals byte 1 gives 44 + 256 = 300, provided offset + 300 does not exceed the
        // record length; otherwise the column stays 44 wide.
        if (f.type == 'C' && f.decimals > 0 && offset + f.width + 256 * f.decimals <= h.recordLength &&
            (h.version == kFoxPro || h.version == 0x31 || h.version == 0xF5)) {
            // wide character columns keep the high byte of the width in the decimals byte
            f.width += 256 * f.decimals;
            f.decimals = 0;
        }
        // For the other types this byte is no count of decimals, so it is cleared and cannot pass
        // for one later.
        if (f.type != 'N' && f.type != 'F') f.decimals = 0;
        f.offset = offset;
        offset += f.width;
        // Compared in capitals because fieldIndex ignores case: a second "Nume" beside "NUME"
        // could never be found by name.
        if (!names.insert(f.name.toUpper()).second)
            throw StorageError(bad(path, QString("coloana %1 apare de doua ori").arg(f.name)));
        h.fields.push_back(f);
    }
    // A file that ends inside its header is reported as cut short, not as a table without columns.
    if (h.fields.empty()) {
        if (n < h.headerLength) throw StorageError(bad(path, "antetul este trunchiat"));
        throw StorageError(bad(path, "nu are nicio coloana"));
    }
    // The terminator follows the last descriptor; after it only FoxPro's back-link area (and
    // the pad byte some writers add) may stand before the first record.
    const size_t least = at + 1;
    // With dBase's 32-byte fixed part and 32-byte descriptors, three columns give 32 + 3 * 32 + 1
    // = 129. A smaller length would start the records inside the descriptors; a larger one is
    // accepted only up to kHeaderSlack.
    if (h.headerLength < least || h.headerLength > least + kHeaderSlack)
        throw StorageError(bad(path, QString("lungimea antetului (%1) nu se potriveste cu cele %2 coloane "
                                             "(asteptat %3)")
                                         .arg(h.headerLength)
                                         .arg(h.fields.size())
                                         .arg(least)));
    if (n < h.headerLength) throw StorageError(bad(path, "antetul este trunchiat"));
    // `offset` now stands one past the last column, flag byte included: widths 10 and 8 must give
    // a record length of 19. With any other length, the columns of the second and later records
    // would be read from shifted places.
    if (offset != h.recordLength)
        throw StorageError(bad(path, QString("lungimea inregistrarii (%1) difera de suma coloanelor (%2)")
                                         .arg(h.recordLength)
                                         .arg(offset)));
    return h;
}

// Returns the damage as a clause without a full stop, or an empty string when there is none. With
// a count of 10, 12 whole records are damage unless `atEnd` is 0x1A, whereas 10 declared and 8
// whole are damage whatever `atEnd` holds.
QString countDamage(uint32_t count, int64_t whole, int atEnd) {
    if (int64_t(count) > whole)
        return QString("declara %1 inregistrari, dar fisierul are doar %2 intregi").arg(count).arg(whole);
    if (int64_t(count) < whole && atEnd != 0x1A)
        return QString("are %1 inregistrari intregi, dar antetul declara doar %2 "
                       "(o adaugare neterminata a altui program)")
            .arg(whole)
            .arg(count);
    return {};
}

// Writes bytes 1 to 7 only, the date of the last change and the count, so it can renew an existing
// header without disturbing the rest. The year is stored less 1900: 2024 becomes 124.
void stampHeader(unsigned char* p, uint32_t count) {
    const QDate today = QDate::currentDate();
    p[1] = uint8_t(today.year() - 1900);
    p[2] = uint8_t(today.month());
    p[3] = uint8_t(today.day());
    put32(p + 4, count);
}

// Also completes `h` itself: field offsets, record length and header length are computed here and
// overwrite what the caller had, so that `h` describes exactly the bytes returned.
std::string buildHeader(Header& h) {
    const bool fox = h.version == kFoxPro;
    int offset = 1;
    for (auto& f : h.fields) {
        f.offset = offset;
        offset += f.width;
    }
    h.recordLength = uint16_t(offset);
    h.headerLength = uint16_t(kHeaderSize + kFieldSize * int(h.fields.size()) + 1 + (fox ? kFoxBacklink : 0));
    // Starting from zeros leaves the reserved bytes, the change mark among them, at 0, ends short
    // names with NUL and clears FoxPro's back-link area after the terminator.
    std::string out(h.headerLength, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    p[0] = h.version;
    stampHeader(p, h.recordCount);
    put16(p + 8, h.headerLength);
    put16(p + 10, h.recordLength);
    p[28] = h.indexFlag;
    p[29] = h.codepage;
    unsigned char* fd = p + kHeaderSize;
    for (const auto& f : h.fields) {
        // Ten characters at most, so the eleventh byte of the name area stays NUL.
        const QByteArray name = f.name.toLatin1().left(10);
        std::memcpy(fd, name.constData(), size_t(name.size()));
        fd[11] = uint8_t(f.type);
        if (fox) put32(fd + 12, uint32_t(f.offset));
        fd[16] = uint8_t(f.width & 0xFF);
        // The reverse of the wide-column rule in parseHeader: a text column of width 300 is stored
        // as 44 here above and 1 in the decimals byte.
        fd[17] = uint8_t(f.type == 'C' ? (f.width >> 8) : f.decimals);
        fd += kFieldSize;
    }
    *fd = 0x0D;
    return out;
}

// Checks the columns of a table about to be created, more strictly than parseHeader, which has to
// accept what other programs wrote. Offsets are not worked out here; buildHeader does that.
std::vector<Field> fieldsFrom(const QList<ColumnDef>& columns, const QString& path) {
    std::vector<Field> out;
    std::set<QString> names;
    if (columns.isEmpty()) throw StorageError(QString("Tabela \"%1\" trebuie sa aiba cel putin o coloana.").arg(path));
    for (const auto& c : columns) {
        Field f;
        f.name = c.name.trimmed().toUpper();
        f.type = char(std::toupper(static_cast<unsigned char>(c.type)));
        f.width = c.width;
        f.decimals = c.decimals;
        // Always throws, so the checks after a call to it run only for a column that has passed so
        // far.
        auto refuse = [&](const QString& why) {
            throw StorageError(QString("Coloana %1 a tabelei \"%2\" nu poate fi creata: %3.").arg(c.name, path, why));
        };
        // Ten is also where buildHeader cuts names; a longer one would be shortened on disk and
        // might then collide with another.
        if (f.name.isEmpty() || f.name.size() > 10) refuse("numele trebuie sa aiba 1..10 caractere");
        for (QChar ch : f.name)
            if (!(ch.isDigit() || ch == '_' || (ch >= 'A' && ch <= 'Z'))) refuse("numele are caractere nepermise");
        if (!(f.name[0] >= 'A' && f.name[0] <= 'Z')) refuse("numele trebuie sa inceapa cu o litera");
        if (!names.insert(f.name).second) refuse("numele apare de doua ori");
        switch (f.type) {
        case 'C':
            if (f.width < 1 || f.width > 254) refuse("latimea trebuie sa fie intre 1 si 254");
            f.decimals = 0;
            break;
        case 'N':
        case 'F':
            if (f.width < 1 || f.width > 20) refuse("latimea trebuie sa fie intre 1 si 20");
            // Two characters are kept for a digit and the point: width 5 allows 3 decimals, as in
            // "1.234". A minus sign needs a place too, so "-1.234" does not fit such a column.
            if (f.decimals < 0 || f.decimals > 15 || (f.decimals > 0 && f.decimals > f.width - 2))
                refuse("numarul de zecimale nu se potriveste cu latimea");
            break;
        // The width asked for is ignored, since a date is always stored as eight digits, yyyymmdd.
        case 'D': f.width = 8; f.decimals = 0; break;
        case 'L': f.width = 1; f.decimals = 0; break;
        default: refuse(QString("tipul '%1' nu este permis").arg(QChar(c.type)));
        }
        out.push_back(f);
    }
    return out;
}

QList<ColumnDef> columnsOf(const Header& h) {
    QList<ColumnDef> out;
    for (const auto& f : h.fields) out.append(ColumnDef{f.name, f.type, f.width, f.decimals});
    return out;
}

// Length without trailing blanks, where NUL bytes count as blanks too; 0 for an empty field.
// Blanks in front or between words are kept.
int trimmedLength(const unsigned char* p, int width) {
    while (width > 0 && (p[width - 1] == ' ' || p[width - 1] == 0)) --width;
    return width;
}

// Reads a number from `width` bytes that need no terminator. On success `*d` is always set, but
// `*i` only when `*isInt` is true. On false none of the three is touched, and false covers blank
// fields as well as malformed ones.
bool parseNumber(const unsigned char* p, int width, int64_t* i, double* d, bool* isInt) {
    int a = 0, b = width;
    while (a < b && (p[a] == ' ' || p[a] == 0)) ++a;
    while (b > a && (p[b - 1] == ' ' || p[b - 1] == 0)) --b;
    if (a == b) return false;
    const int s0 = a;
    bool neg = false;
    if (p[a] == '-' || p[a] == '+') {
        neg = p[a] == '-';
        ++a;
    }
    uint64_t mant = 0;
    int digits = 0, frac = 0;
    bool point = false, any = false;
    int k = a;
    for (; k < b; ++k) {
        const unsigned char c = p[k];
        if (c >= '0' && c <= '9') {
            any = true;
            // Leading zeros before the point do not use up the digit limit, so "000007" is simply
            // 7. After the point they must count: "0.05" gives mantissa 5 with two fraction
            // digits, hence 5 / 100.
            if (mant == 0 && c == '0' && !point) continue;
            // Eighteen digits keep the mantissa below 10^18, which fits int64_t, and keep `frac`
            // within kPow10.
            if (digits >= 18) return false;  // beyond what a field can hold exactly
            mant = mant * 10 + (c - '0');
            ++digits;
            if (point) ++frac;
        } else if ((c == '.' || c == ',') && !point) {
            // A decimal comma is read like a point. A second separator ends the loop and the text
            // is then refused.
            point = true;
        } else {
            break;
        }
    }
    // Something other than digits and one separator follows. Only an exponent is acceptable, and
    // then strtod reads the whole text again from its sign; it must use up every byte, so "1e5x"
    // is refused.
    if (k < b) {
        if (p[k] != 'e' && p[k] != 'E') return false;
        char buf[64];
        const int n = std::min(b - s0, 63);
        std::memcpy(buf, p + s0, size_t(n));
        buf[n] = 0;
        char* end = nullptr;
        const double v = std::strtod(buf, &end);
        if (end == buf || *end != 0) return false;
        *d = v;
        *isInt = false;
        return true;
    }
    // A lone sign or a lone point has no digits and is no number.
    if (!any) return false;
    const int64_t sm = neg ? -int64_t(mant) : int64_t(mant);
    // The fraction digits decide the kind, not the value: "5." is the integer 5, while "5.00"
    // becomes 500 / 100 and is reported as not an integer.
    if (frac == 0) {
        *i = sm;
        *d = double(sm);
        *isInt = true;
    } else {
        *d = double(sm) / double(kPow10[frac]);
        *isInt = false;
    }
    return true;
}

// Turns the stored yyyymmdd into yyyy-mm-dd. Exactly 10 characters are written, without a
// terminating NUL. A blank date gives false because spaces are not digits, and `out` is then left
// alone.
bool parseDate(const unsigned char* p, char* out) {
    for (int k = 0; k < 8; ++k)
        if (p[k] < '0' || p[k] > '9') return false;
    const int y = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
    const int m = (p[4] - '0') * 10 + (p[5] - '0');
    const int d = (p[6] - '0') * 10 + (p[7] - '0');
    if (y == 0 || !daysOk(y, m, d)) return false;
    out[0] = char(p[0]); out[1] = char(p[1]); out[2] = char(p[2]); out[3] = char(p[3]);
    out[4] = '-'; out[5] = char(p[4]); out[6] = char(p[5]);
    out[7] = '-'; out[8] = char(p[6]); out[9] = char(p[7]);
    return true;
}

// -1 stands for "no value", which covers blanks and the "?" of an unset field.
int parseLogical(unsigned char c) {
    switch (c) {
    case 'T': case 't': case 'Y': case 'y': return 1;
    case 'F': case 'f': case 'N': case 'n': return 0;
    default: return -1;
    }
}

// Accepts yyyy-mm-dd with or without a time after it, yyyymmdd, and d.M.yyyy. `out` receives eight
// digits and a NUL, and is written only on success.
bool dateToStorage(const std::string& s, char out[9]) {
    auto num = [&](size_t at, size_t len, int* v) {
        if (at + len > s.size()) return false;
        int r = 0;
        for (size_t k = at; k < at + len; ++k) {
            if (s[k] < '0' || s[k] > '9') return false;
            r = r * 10 + (s[k] - '0');
        }
        *v = r;
        return true;
    };
    int y = 0, m = 0, d = 0;
    bool ok = false;
    // A time after "T" or a space is accepted but dropped and not checked: "2024-03-05T10:00" is
    // stored as 20240305.
    if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
        ok = num(0, 4, &y) && num(5, 2, &m) && num(8, 2, &d) &&
             (s.size() == 10 || s[10] == 'T' || s[10] == ' ');
    } else if (s.size() == 8 && num(0, 4, &y)) {
        // "5.3.2024" also has eight characters, but its first four are not all digits, so the
        // condition above fails and it goes on to the dotted form.
        ok = num(4, 2, &m) && num(6, 2, &d);
    } else {
        // d.M.yyyy with one or two digits for day and month
        const size_t p1 = s.find('.');
        const size_t p2 = p1 == std::string::npos ? p1 : s.find('.', p1 + 1);
        // For "5.3.2024" the points are at 1 and 3: one digit of day, one of month, and 8 - 3 - 1
        // = 4 of year. Two-digit years are refused, not completed.
        if (p1 != std::string::npos && p2 != std::string::npos && p1 >= 1 && p1 <= 2 && p2 - p1 - 1 >= 1 &&
            p2 - p1 - 1 <= 2 && s.size() - p2 - 1 == 4)
            ok = num(0, p1, &d) && num(p1 + 1, p2 - p1 - 1, &m) && num(p2 + 1, 4, &y);
    }
    if (!ok || y < 1 || !daysOk(y, m, d)) return false;
    std::snprintf(out, 9, "%04d%02d%02d", y, m, d);  // writes 9 bytes: caller's buffer holds them
    return true;
}

// Writes one value as the f.width bytes of its field. On false the field is left blank and
// `reason`, which may be null, says why. Only text columns cut what is too long; a number that
// does not fit is refused.
bool encodeField(const Field& f, const Value& v, unsigned char* out, QString* reason) {
    // Every path relies on this fill: it is the padding of short values and the whole content of a
    // null or blank one.
    std::memset(out, ' ', size_t(f.width));
    if (v.kind == Value::Null) return true;
    switch (f.type) {
    case 'C': {
        std::string bytes;
        if (v.kind == Value::Text) {
            // Converted before it is cut, so the width counts Windows-1250 bytes, one per
            // character, and the cut cannot fall inside a character.
            bytes = utf8To1250(v.text.data(), v.text.size());
        } else if (v.kind == Value::Int) {
            bytes = std::to_string(v.i);
        } else {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.15g", v.d);
            bytes = buf;
        }
        std::memcpy(out, bytes.data(), std::min(bytes.size(), size_t(f.width)));
        return true;
    }
    case 'N':
    case 'F': {
        if (f.decimals > 18) {  // only a damaged header has these
            if (reason) *reason = QString("coloana are %1 zecimale la latimea %2").arg(f.decimals).arg(f.width);
            return false;
        }
        int64_t mant = 0;
        if (v.kind == Value::Int) {
            if (f.decimals > 0) {
                // Tested before multiplying, so the product cannot overflow: with 2 decimals the
                // limit is 10^16, which scales to 10^18 at most.
                if (std::llabs(v.i) > kPow10[18 - f.decimals]) goto tooWide;
                mant = v.i * kPow10[f.decimals];
            } else {
                mant = v.i;
            }
        } else {
            double d = v.d;
            if (v.kind == Value::Text) {
                int64_t ii = 0;
                bool isInt = false;
                // Has to come before textToNumber, which reports blank text as not a number.
                if (v.text.find_first_not_of(" \t") == std::string::npos) return true;  // blank
                if (!textToNumber(v.text, &d, &ii, &isInt)) {
                    if (reason) *reason = QString("valoarea \"%1\" nu este un numar").arg(QString::fromStdString(v.text));
                    return false;
                }
                // Whole numbers take the integer path, since a double is exact only to about 15
                // digits and would change the end of an 18-digit code. The call nests only once,
                // as the value passed on is an Int.
                if (isInt) {
                    Value iv = Value::ofInt(ii);
                    return encodeField(f, iv, out, reason);
                }
            }
            if (!std::isfinite(d)) {
                if (reason) *reason = "valoarea nu este un numar";
                return false;
            }
            long double scaled = (long double)d * (long double)kPow10[f.decimals];
            // The double nearest to 2.675 lies slightly below it, so times 100 it is just under
            // 267.5 and would round to 267. The nudge, a few units of double precision away from
            // zero, lifts it over the half to 268. Negative values mirror this.
            scaled += std::copysign(std::fabs(scaled) * 8 * __DBL_EPSILON__, scaled);  // 2.675 -> 2.68
            scaled = std::round(scaled);
            // Stays below the int64_t limit of about 9.22e18, beyond which the conversion on the
            // next line would be undefined.
            if (std::fabs(scaled) >= 9.0e18L) goto tooWide;
            mant = int64_t(scaled);
        }
        {
            const std::string t = fixedText(mant, f.decimals);
            // Sign and point take places too: -12.5 with one decimal needs 5 characters and is
            // refused at width 4. Decimals are not dropped to make it fit.
            if (int(t.size()) > f.width) goto tooWide;
            // Numbers are set to the right: 2.68 at width 8 follows four blanks.
            std::memcpy(out + (f.width - int(t.size())), t.data(), t.size());
            return true;
        }
    tooWide:
        if (reason)
            *reason = QString("valoarea %1 nu incape in %2 caractere")
                          .arg(v.kind == Value::Int ? QString::number(v.i)
                               : v.kind == Value::Real ? QString::number(v.d, 'f', f.decimals)
                                                       : QString::fromStdString(v.text))
                          .arg(f.width);
        return false;
    }
    case 'D': {
        if (v.kind != Value::Text) {
            if (reason) *reason = "o data trebuie scrisa ca text (zz.ll.aaaa)";
            return false;
        }
        if (v.text.find_first_not_of(' ') == std::string::npos) return true;
        char buf[9];
        if (!dateToStorage(v.text, buf)) {
            if (reason) *reason = QString("\"%1\" nu este o data valida").arg(QString::fromStdString(v.text));
            return false;
        }
        // Only the digits are copied; the NUL in `buf` would land on the first byte of the next
        // column.
        std::memcpy(out, buf, 8);
        return true;
    }
    case 'L': {
        int b = -1;
        if (v.kind == Value::Int) b = v.i != 0;
        else if (v.kind == Value::Real) b = v.d != 0;
        else {
            // Accepts Romanian and English words in either case. Blank text leaves the field
            // blank, which parseLogical reads back as -1, not as false.
            QString t = QString::fromStdString(v.text).trimmed().toUpper();
            if (t.isEmpty()) return true;
            if (t == "T" || t == "Y" || t == "1" || t == "TRUE" || t == "DA") b = 1;
            if (t == "F" || t == "N" || t == "0" || t == "FALSE" || t == "NU") b = 0;
        }
        // `b` is still -1 only for text that matched none of the words above.
        if (b < 0) {
            if (reason) *reason = QString("\"%1\" nu este o valoare logica").arg(QString::fromStdString(v.text));
            return false;
        }
        out[0] = b ? 'T' : 'F';
        return true;
    }
    // Memo columns end here as well: their text lives in a separate file, which this function does
    // not write.
    default:
        if (reason) *reason = QString("coloanele de tip '%1' nu pot fi scrise").arg(QChar(f.type));
        return false;
    }
}

}  // namespace focuvia::dbf
