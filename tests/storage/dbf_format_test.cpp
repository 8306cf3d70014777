// Field encoding and decoding, texts in Windows-1250, and headers that are not dBase.
#include <gtest/gtest.h>

#include <cstring>

#include "storage/dbf/DbfFormat.h"
#include "storage/dbf/DbfText.h"
#include "storage/dbf/StorageError.h"

using namespace focuvia;
using namespace focuvia::dbf;

namespace {

// Each row is checked both ways: encode1250 must give exactly the middle text, and decode1250 of
// that must give the last one. The two texts differ where encoding folds or loses letters: ș goes
// out as 0xBA and returns as ş, and 日本 becomes one question mark per character.
TEST(DbfText, RomanianLettersSurviveWindows1250) {
    // cedilla forms are the code page's own; comma-below forms are written as cedilla
    struct {
        const char* in;
        const char* bytes;
        const char* back;
    } cases[] = {
        {"ăâîşţ ĂÂÎŞŢ", "\xE3\xE2\xEE\xBA\xFE \xC3\xC2\xCE\xAA\xDE", "ăâîşţ ĂÂÎŞŢ"},
        {"ș ț Ș Ț", "\xBA \xFE \xAA \xDE", "ş ţ Ş Ţ"},
        {"Ştefan Ţurcanu", "\xAAtefan \xDEurcanu", "Ştefan Ţurcanu"},
        {"€ – „x”", "\x80 \x96 \x84x\x94", "€ – „x”"},
        {"日本", "??", "??"},
    };
    for (const auto& c : cases) {
        const QByteArray enc = encode1250(QString::fromUtf8(c.in));
        EXPECT_EQ(enc, QByteArray(c.bytes)) << c.in;
        EXPECT_EQ(decode1250(enc), QString::fromUtf8(c.back)) << c.in;
    }
    // every byte reads back to itself
    QByteArray all;
    // Zero is left out. The range does include 0x81, 0x83, 0x88, 0x90 and 0x98, which Windows-1250
    // leaves unassigned, so decoding has to turn even these into characters that encode back to
    // the same byte.
    for (int b = 1; b < 256; ++b) all.append(char(b));
    EXPECT_EQ(encode1250(decode1250(all)), all);
}

// The width is also the size of the output buffer, so an expected text must be exactly that long,
// padding included.
struct EncodeCase {
    char type;
    int width, decimals;
    Value value;
    const char* bytes;  // nullptr: refused
};

// Texts are left-aligned and cut to the width, while numbers are right-aligned and refused when
// they do not fit: 12345678.9 with two decimals needs 11 places of 10. Halves round away from zero
// as written in decimal: 2.675 gives 2.68 although the nearest double lies just below it.
TEST(DbfField, EncodesValuesAsDbaseWritesThem) {
    const EncodeCase cases[] = {
        {'C', 5, 0, Value::ofText("AB"), "AB   "},
        {'C', 3, 0, Value::ofText("ABCDE"), "ABC"},
        {'C', 4, 0, Value::null(), "    "},
        {'C', 4, 0, Value::ofInt(42), "42  "},
        {'N', 10, 2, Value::ofReal(1200.5), "   1200.50"},
        {'N', 10, 2, Value::ofReal(2.675), "      2.68"},
        {'N', 10, 2, Value::ofReal(-0.005), "     -0.01"},
        {'N', 10, 2, Value::ofInt(7), "      7.00"},
        {'N', 10, 2, Value::ofText("12.5"), "     12.50"},
        {'N', 10, 2, Value::ofText(""), "          "},
        {'N', 5, 0, Value::ofReal(3.5), "    4"},
        {'N', 5, 0, Value::ofInt(-1234), "-1234"},
        {'N', 5, 0, Value::ofInt(123456), nullptr},
        {'N', 10, 2, Value::ofReal(12345678.9), nullptr},
        {'N', 10, 2, Value::ofText("abc"), nullptr},
        {'D', 8, 0, Value::ofText("2023-03-15"), "20230315"},
        {'D', 8, 0, Value::ofText("15.03.2023"), "20230315"},
        {'D', 8, 0, Value::ofText("5.3.2023"), "20230305"},
        {'D', 8, 0, Value::ofText("2024-02-29T10:00:00"), "20240229"},
        {'D', 8, 0, Value::ofText("2023-02-29"), nullptr},
        {'D', 8, 0, Value::ofText("31.04.2023"), nullptr},
        {'D', 8, 0, Value::ofText("ieri"), nullptr},
        {'D', 8, 0, Value::null(), "        "},
        {'L', 1, 0, Value::ofInt(1), "T"},
        {'L', 1, 0, Value::ofText("F"), "F"},
        {'L', 1, 0, Value::ofText("poate"), nullptr},
    };
    for (const auto& c : cases) {
        Field f;
        f.name = "X";
        f.type = c.type;
        f.width = c.width;
        f.decimals = c.decimals;
        // Filled with '#', so that a byte encodeField leaves unwritten shows up in the comparison.
        std::string out(size_t(c.width), '#');
        QString why;
        const bool ok = encodeField(f, c.value, reinterpret_cast<unsigned char*>(out.data()), &why);
        const std::string label = std::string(1, c.type) + " " + c.value.text + std::to_string(c.value.i) +
                                  "/" + std::to_string(c.value.d);
        if (!c.bytes) {
            EXPECT_FALSE(ok) << label;
            EXPECT_FALSE(why.isEmpty()) << label;
        } else {
            EXPECT_TRUE(ok) << label << " " << why.toStdString();
            EXPECT_EQ(out, std::string(c.bytes)) << label;
        }
    }
}

// The number texts are all ten characters long, the width passed to parseNumber. A decimal sign or
// an exponent makes the result a real even when it is whole, as 1.5E+03 does, and a comma is
// accepted as the decimal sign.
TEST(DbfField, ReadsNumbersDatesAndBlanks) {
    struct {
        const char* bytes;
        bool ok;
        bool isInt;
        double value;
    } numbers[] = {
        {"        42", true, true, 42},     {"   1200.50", true, false, 1200.5},
        {"0000000042", true, true, 42},     {"42        ", true, true, 42},
        {"     -7.25", true, false, -7.25}, {"          ", false, false, 0},
        {"**********", false, false, 0},    {"  1.5E+03 ", true, false, 1500},
        {"   12,50  ", true, false, 12.5},
    };
    for (const auto& n : numbers) {
        int64_t i = 0;
        double d = 0;
        bool isInt = false;
        // The double is compared for whole numbers too, so parseNumber must fill it whether or not
        // it reports an integer.
        const bool ok = parseNumber(reinterpret_cast<const unsigned char*>(n.bytes), 10, &i, &d, &isInt);
        EXPECT_EQ(ok, n.ok) << n.bytes;
        if (ok) {
            EXPECT_EQ(isInt, n.isInt) << n.bytes;
            EXPECT_DOUBLE_EQ(d, n.value) << n.bytes;
        }
    }
    // Exactly the ten characters of an ISO date, with no room for a closing zero; hence the
    // explicit length below.
    char iso[10];
    EXPECT_TRUE(parseDate(reinterpret_cast<const unsigned char*>("20231231"), iso));
    EXPECT_EQ(std::string(iso, 10), "2023-12-31");
    // Besides the blank forms, spaces inside the digits and month 13 with day 32 are refused.
    for (const char* blank : {"        ", "00000000", "2023 1 1", "20231332"})
        EXPECT_FALSE(parseDate(reinterpret_cast<const unsigned char*>(blank), iso)) << blank;
}

// A header of one C(10) field, then modified by each case.
std::string sampleHeader() {
    // 32 bytes of file header, one 32-byte field descriptor and the 0x0D end mark make the 65
    // stored at offset 8. The record length 11 is the deletion flag plus the 10 characters of
    // NUME.
    std::string h(32 + 32 + 1, '\0');
    h[0] = 0x03;
    h[4] = 2;         // 2 records
    h[8] = char(65);  // header length
    h[10] = 11;       // record length
    std::memcpy(&h[32], "NUME", 4);
    h[32 + 11] = 'C';
    h[32 + 16] = 10;
    h[64] = 0x0D;
    return h;
}

// Each case breaks one thing in a fresh sound header, so the reason in the message belongs to that
// damage. Cut to 20 bytes, not even the fixed part is whole; cut to 50, the fixed part is there
// but announces 65.
TEST(DbfHeader, RefusesWhatIsNoTableNamingTheFile) {
    struct {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* reason;
    } cases[] = {
        {"truncated", [](std::string& h) { h.resize(20); }, "antetul este incomplet"},
        {"garbage version", [](std::string& h) { h[0] = char(0x7A); }, "versiunea 0x7a"},
        {"header length too small", [](std::string& h) { h[8] = 10; }, "lungimea antetului"},
        {"header cut", [](std::string& h) { h.resize(50); }, "antetul este trunchiat"},
        {"record length short", [](std::string& h) { h[10] = 5; }, "lungimea inregistrarii (5)"},
        {"no field", [](std::string& h) { h[32] = 0x0D; }, "nu are nicio coloana"},
        {"zero width", [](std::string& h) { h[32 + 16] = 0; }, "latimea 0"},
        {"binary name", [](std::string& h) { h[33] = char(0x01); }, "numele coloanei 1"},
    };
    for (const auto& c : cases) {
        std::string h = sampleHeader();
        c.damage(h);
        try {
            parseHeader(reinterpret_cast<const unsigned char*>(h.data()), h.size(), "/date/Cereri.dbf");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const StorageError& e) {
            EXPECT_TRUE(e.message().contains("/date/Cereri.dbf")) << c.name;
            EXPECT_TRUE(e.message().contains(c.reason)) << c.name << ": " << e.message().toStdString();
        }
    }
    // The undamaged header must pass, or the refusals above would prove nothing. No rows follow
    // it, so its count of 2 is taken as declared.
    const std::string good = sampleHeader();
    const Header h = parseHeader(reinterpret_cast<const unsigned char*>(good.data()), good.size(), "x");
    ASSERT_EQ(h.fields.size(), 1u);
    EXPECT_EQ(h.fields[0].name, "NUME");
    EXPECT_EQ(h.recordCount, 2u);
}

}  // namespace
