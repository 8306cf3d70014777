// The settings files: INI reading and writing, the number form, damaged files.
#include "core/Cp1250.h"
#include "core/Settings.h"
#include "support/TestFolders.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::readFile;
using focuvia::test::writeFile;

namespace {

struct NumberCase {
    const char* stored;
    // In ten-thousandths: 1386.5 is held as 13865000.
    qint64 fixed;
};

class NumberRead : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberRead, StoredTextReadsAsFixedPoint) {
    EXPECT_EQ(ini::parseFixed4(GetParam().stored), GetParam().fixed) << GetParam().stored;
}

// Blanks around a number are dropped, and text that is not a plain number gives 0, which covers a
// decimal comma (12,5) and a value too large for a double (1e400). Digits past the fourth decimal
// are rounded: 0.00005 is half a unit and becomes 1. The last case gives 999999999990000, far
// beyond 32 bits.
INSTANTIATE_TEST_SUITE_P(Cases, NumberRead,
                         ::testing::Values(NumberCase{"1386.5", 13865000}, NumberCase{"abc", 0},
                                           NumberCase{"", 0}, NumberCase{"2", 20000},
                                           NumberCase{"1.0046", 10046}, NumberCase{" 20 ", 200000},
                                           NumberCase{"0.00005", 1}, NumberCase{"-3.25", -32500},
                                           NumberCase{"12,5", 0}, NumberCase{"1e400", 0},
                                           NumberCase{"99999999999", 999999999990000}));

struct TextCase {
    double value;
    const char* text;
};

class NumberWrite : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberWrite, ShortestDecimalText) {
    EXPECT_EQ(ini::numberText(GetParam().value), QString(GetParam().text));
}

// Whole numbers come without a decimal point, large ones without an exponent (1e15 is written out
// in full), and negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(Cases, NumberWrite,
                         ::testing::Values(TextCase{1.0046, "1.0046"}, TextCase{20, "20"},
                                           TextCase{1386.5, "1386.5"}, TextCase{0.1, "0.1"},
                                           TextCase{-0.0, "0"}, TextCase{1e15, "1000000000000000"},
                                           TextCase{123456789012.0, "123456789012"},
                                           TextCase{0.0001, "0.0001"}));

// fixed4Text works from the integer and numberText from a double, yet both must give the same
// characters, such as -3.25 for -32500. Parsing must return the same integer, so a value does not
// drift when it is read and written again.
TEST(NumberForm, FixedTextMatchesNumberTextAndReadsBack) {
    for (qint64 fixed : {0LL, 20000LL, 13865000LL, 10046LL, 1LL, -32500LL, 1234567890120000LL}) {
        const QString text = ini::fixed4Text(fixed);
        EXPECT_EQ(ini::parseFixed4(text), fixed) << text.toStdString();
        EXPECT_EQ(text, ini::numberText(double(fixed) / 10000.0)) << fixed;
    }
}

class SettingsFile : public ::testing::Test {
protected:
    test::TestFolders dirs;
    // Built from dirs.workplace(), so dirs has to stay declared above it: members are initialised
    // in the order of declaration.
    Settings settings{dirs.workplace()};
    QString file() const { return dirs.workplace().sharedSettingsPath(); }
};

// The first two reads run before the file exists. After the write, the third read misses just the
// key and the fourth the whole section. With no default given, a missing text reads as empty and a
// missing number as 0.
TEST_F(SettingsFile, MissingFileSectionAndKeyReadDefault) {
    EXPECT_EQ(settings.read("SETARI", "UAT", "U.A.T."), "U.A.T.");
    EXPECT_EQ(settings.readNumber("CONST", "LASTPACK"), 0);
    ASSERT_TRUE(settings.write("SETARI", "PRIMARIA", "Vaslui"));
    EXPECT_EQ(settings.read("SETARI", "UAT", "U.A.T."), "U.A.T.");
    EXPECT_EQ(settings.read("OTHER", "PRIMARIA"), "");
}

TEST_F(SettingsFile, WritesCrLfAndKeepsOtherLinesByteForByte) {
    const QByteArray before =
        "; antet scris de mana\r\n[SETARI]\r\nPRIMARIA = Vaslui   \r\n  odd line without equals\r\n"
        "UAT=Comuna\r\n\r\n[INDEX]\r\nNRCRT=5\r\n";
    ASSERT_TRUE(writeFile(file(), before));
    // Section and key match without regard to case, and the line keeps its own spelling, UAT; just
    // the value changes.
    ASSERT_TRUE(settings.write("setari", "uat", "Orasul"));
    // A new key goes after the last filled line of its section, before the blank line that parts
    // it from [INDEX]. A new section, such as CONST below, goes to the end of the file.
    ASSERT_TRUE(settings.write("SETARI", "JUDET", "VASLUI"));
    ASSERT_TRUE(settings.write("CONST", "LASTPACK", "6500"));
    EXPECT_EQ(readFile(file()),
              QByteArray("; antet scris de mana\r\n[SETARI]\r\nPRIMARIA = Vaslui   \r\n"
                         "  odd line without equals\r\nUAT=Orasul\r\nJUDET=VASLUI\r\n\r\n[INDEX]\r\n"
                         "NRCRT=5\r\n[CONST]\r\nLASTPACK=6500\r\n"));
}

TEST_F(SettingsFile, KeysAndSectionsIgnoreCase) {
    ASSERT_TRUE(settings.writeLocal("telefon_fax", "0235111222"));
    ASSERT_TRUE(settings.writeLocal("Telefon_Fax", "0235333444"));
    EXPECT_EQ(settings.readLocal("TELEFON_FAX"), "0235333444");
    EXPECT_EQ(readFile(dirs.workplace().machineSettingsPath()), QByteArray("[95]\r\ntelefon_fax=0235333444\r\n"));
}

struct ValueCase {
    const char* line;   // as it stands in the file after "K="
    const char* value;  // as read
};

// SettingsFile is already a Test, so the parameter comes from WithParamInterface; TestWithParam
// would bring in a second Test base.
class ValueRead : public SettingsFile, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueRead, TrimsAndDropsOnePairOfQuotes) {
    ASSERT_TRUE(writeFile(file(), QByteArray("[S]\r\nK=") + GetParam().line + "\r\n"));
    EXPECT_EQ(settings.read("S", "K"), QString::fromUtf8(GetParam().value));
}

// Blanks are trimmed first, then one pair of quotes goes, so a doubled pair leaves the inner one.
// A quote without a partner stays, blanks inside the quotes survive, and a second equals sign
// belongs to the value.
INSTANTIATE_TEST_SUITE_P(Cases, ValueRead,
                         ::testing::Values(ValueCase{"  abc  ", "abc"}, ValueCase{"\"abc\"", "abc"},
                                           ValueCase{" \"\"x\"\" ", "\"x\""}, ValueCase{"\"abc", "\"abc"},
                                           ValueCase{"\"", "\""}, ValueCase{"", ""},
                                           ValueCase{"a=b", "a=b"}, ValueCase{"\" a \"", " a "}));

// Reading trims blanks and drops a pair of quotes, so a value with outer blanks or quotes comes
// back whole only if the write puts quotes of its own around it.
TEST_F(SettingsFile, ValuesRoundTripIncludingBlanksQuotesAndEmpty) {
    const QStringList values = {"", " lead", "trail ", "\"quoted\"", "a \"b\" c", "=;[x]", "Bârlad ştefan"};
    for (const QString& v : values) {
        ASSERT_TRUE(settings.write("DISPCUM", "PERIOADA", v));
        // The default differs from all the values, so a stored empty value can be told from a
        // missing key.
        EXPECT_EQ(settings.read("DISPCUM", "PERIOADA", "default"), v) << v.toStdString();
    }
    ASSERT_TRUE(settings.write("INIT", "WIN", ""));
    EXPECT_TRUE(readFile(file()).contains("\r\nWIN=\r\n"));
}

TEST_F(SettingsFile, LineBreaksInAValueCannotAddKeys) {
    // CR and LF turn into one blank each, so a CRLF pair reads back as two. Left as they are, they
    // would start a section INIT with a key WIN.
    ASSERT_TRUE(settings.write("S", "K", "a\r\n[INIT]\r\nWIN=x"));
    EXPECT_EQ(settings.read("INIT", "WIN", "none"), "none");
    EXPECT_EQ(settings.read("S", "K"), "a  [INIT]  WIN=x");
}

TEST_F(SettingsFile, TextIsWindows1250OnDisk) {
    ASSERT_TRUE(QFile::copy(FOCUVIA_TEST_DATA "/settings/cp1250.set", file()));
    EXPECT_EQ(settings.read("SETARI", "PRIMARIA"), QString::fromUtf8("Başca ţara ă"));
    EXPECT_EQ(settings.readNumber("INDEX", "NRCRT"), 50000);
    ASSERT_TRUE(settings.write("SETARI", "PRIMARIA", QString::fromUtf8("Bârlad Ștei")));
    // Windows-1250 has the S with cedilla (AA) but not the one with comma below, so Ș is stored in
    // the cedilla form; â is E2.
    EXPECT_TRUE(readFile(file()).contains("PRIMARIA=B\xe2rlad \xaatei\r\n"));
}

TEST_F(SettingsFile, FileWithUtf8MarkKeepsItsFirstSection) {
    ASSERT_TRUE(writeFile(file(), "\xEF\xBB\xBF[SETARI]\r\nUAT=Comuna\r\n"));
    EXPECT_EQ(settings.read("SETARI", "UAT"), "Comuna");
    // The mark stands before the bracket on the first line. If it hid [SETARI], this write would
    // append a second section instead of changing UAT.
    ASSERT_TRUE(settings.write("SETARI", "UAT", "Orasul"));
    EXPECT_EQ(readFile(file()), QByteArray("\xEF\xBB\xBF[SETARI]\r\nUAT=Orasul\r\n"));
}

TEST_F(SettingsFile, ValuesAreCutTo2047Characters) {
    const QString longValue(3000, 'x');
    ASSERT_TRUE(settings.write("S", "K", longValue));
    EXPECT_EQ(settings.read("S", "K"), QString(2047, 'x'));
}

TEST_F(SettingsFile, EraseSectionLeavesTheOthers) {
    ASSERT_TRUE(settings.writeLocal("SERVER", "/srv/date"));
    const QString machine = dirs.workplace().machineSettingsPath();
    ASSERT_TRUE(ini::write(machine, "TESTUS", "Test", "0"));
    ASSERT_TRUE(ini::eraseSection(machine, "testus"));
    EXPECT_EQ(ini::read(machine, "TESTUS", "Test", "gone"), "gone");
    EXPECT_EQ(settings.readLocal("SERVER"), "/srv/date");
    // Erasing a section that is not there counts as success.
    EXPECT_TRUE(ini::eraseSection(machine, "NOSUCH"));
}

TEST_F(SettingsFile, WriteIntoMissingFolderFails) {
    EXPECT_FALSE(ini::write(dirs.path("nope/x.set"), "S", "K", "v"));
}

TEST_F(SettingsFile, ProgramSettingsUseSectionConst) {
    ASSERT_TRUE(settings.writeProgram("EM", "abc"));
    EXPECT_EQ(ini::read(dirs.workplace().programSettingsPath(), "const", "em"), "abc");
    EXPECT_EQ(settings.readProgram("EM"), "abc");
}

TEST_F(SettingsFile, NumberWritesUseTheNumberForm) {
    ASSERT_TRUE(settings.writeNumber("SERVER", "Versiune", 1.0046));
    // writeFixed takes ten-thousandths, so 20000 is stored as 2, while writeNumber above takes the
    // plain number.
    ASSERT_TRUE(settings.writeFixed("CONST", "LASTPACK", 20000));
    EXPECT_EQ(settings.read("SERVER", "Versiune"), "1.0046");
    EXPECT_EQ(settings.read("CONST", "LASTPACK"), "2");
    EXPECT_EQ(settings.readNumber("SERVER", "Versiune"), 10046);
}

TEST_F(SettingsFile, UpdateIsOneReadModifyWrite) {
    ASSERT_TRUE(settings.write("INDEX", "NRCRT", "7"));
    // get sees what set did earlier in the same call: NRCRT goes from 7 to 8, and NROM then copies
    // 8, not 7.
    ASSERT_TRUE(ini::update(file(), [](const auto& get, const auto& set) {
        set("INDEX", "NRCRT", QString::number(get("INDEX", "NRCRT").toInt() + 1));
        set("INDEX", "NROM", get("index", "nrcrt"));
    }));
    EXPECT_EQ(settings.read("INDEX", "NRCRT"), "8");
    EXPECT_EQ(settings.read("INDEX", "NROM"), "8");
}

// Damaged files read without crashing, keep their other keys, and a write changes only
// the line written.
class DamagedFile : public SettingsFile, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedFile, ReadsAndKeepsOtherKeys) {
    ASSERT_TRUE(QFile::copy(QString(FOCUVIA_TEST_DATA "/settings/") + GetParam(), file()));
    const QByteArray original = readFile(file());
    EXPECT_EQ(settings.read("SETARI", "PRIMARIA"), "Vaslui");
    EXPECT_EQ(settings.readNumber("INDEX", "NRCRT"), 570000);
    ASSERT_TRUE(settings.write("INDEX", "NRCRT", "58"));
    EXPECT_EQ(settings.read("SETARI", "PRIMARIA"), "Vaslui");
    EXPECT_EQ(settings.read("INDEX", "NRCRT"), "58");
    // Every other line is still there with its bytes.
    QByteArray expected = original;
    expected.replace("\r\n", "\n").replace("NRCRT=57", "NRCRT=58");
    // The write ends the last line if the file did not, so the expected bytes get that line end
    // too.
    if (!expected.endsWith('\n')) expected += '\n';
    EXPECT_EQ(readFile(file()).replace("\r\n", "\n"), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedFile,
                         ::testing::Values("long_line.set", "garbage.set", "no_newline.set"));

TEST_F(SettingsFile, LongLineValueIsCut) {
    ASSERT_TRUE(QFile::copy(FOCUVIA_TEST_DATA "/settings/long_line.set", file()));
    // The file came in by copy, not through write, so here it is the read that cuts the value.
    EXPECT_EQ(settings.read("SETARI", "NOTE").size(), 2047);
    EXPECT_EQ(settings.read("SETARI", "UAT"), "Comuna");
}

TEST(Cp1250, EveryByteRoundTrips) {
    QByteArray all;
    // All 256 values go in, also the few to which Windows-1250 gives no character: if they
    // changed, rewriting a file would alter lines that were not written.
    for (int b = 0; b < 256; ++b) all.append(char(b));
    EXPECT_EQ(cp1250::encode(cp1250::decode(all)), all);
    // Comma-below letters go to the bytes of the cedilla ones (Ș and Ş are both AA), and a
    // character outside the code page becomes a question mark.
    EXPECT_EQ(cp1250::encode(QString::fromUtf8("€ şţăîâ ȘȚșț 中")), QByteArray("\x80 \xba\xfe\xe3\xee\xe2 \xaa\xde\xba\xfe ?"));
}

}  // namespace
