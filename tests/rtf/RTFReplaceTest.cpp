// The RTF filler against golden outputs and its failure paths.
#include "documents/rtf/RTFReplace.h"
#include "rtf/Golden.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace focuvia;
using focuvia::test::FakeOperator;
using focuvia::test::TestFolders;

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

QString dataPath(const QString& name) { return QStringLiteral(FOCUVIA_TEST_DATA) + "/rtf/" + name; }

struct FillCase {
    const char* name;      // golden file rtf/golden/<name>.rtf
    const char* model;     // under tests/data/rtf
    std::vector<Pairs> records;
    bool untilMarker = false;
};

Pairs firstRecord() {
    return {{"[NR]", "7bis"},  // "[NR]" is too short to raise its value
            {"[DATA]", "05.11.2021"},
            {"[DLUI]", "domnului"},
            {"[NUME]", "Popescu Ion"},
            {"[Domiciliu]", "Str. {Nou} 3 \\ bl. A"},
            {"[X]", "a"}, {"[X]", "b"}, {"[X]", "c"},
            {"[CNPC]", "1"}, {"[CNPC]", "2"}, {"[CNPC]", "3"}};
}

const FillCase kFillCases[] = {
    // upper-casing by the typed form, braces and backslash, the three-value run on one
    // line and twice on another, a placeholder split across lines, an unknown one.
    {"single", "model.rtf", {firstRecord()}},
    // diacritics inside the code page and outside it, empty values as ten dots.
    {"diacritics_empty", "model.rtf",
     {{{"[NR]", ""}, {"[DATA]", ""}, {"[DLUI]", "doamnei"}, {"[NUME]", QString::fromUtf8("Mărgărit Ștefania")},
       {"[Domiciliu]", QString::fromUtf8("Șos. Ţării, nr. 5 — “A”")}, {"[X]", ""}, {"[CNPC]", "-"}}}},
    // three records: two page breaks, one closing brace.
    {"three_records", "model.rtf",
     {{{"[NUME]", "Unu"}, {"[NR]", "1"}}, {{"[NUME]", "Doi"}, {"[NR]", "2"}}, {{"[NUME]", "Trei"}, {"[NR]", "3"}}}},
    // the form models: filled up to the marker, the trailing data copied as it stands.
    {"form_until", "form.rtf", {{{"[NUME]", "Ionescu"}, {"[DATACERE]", "01.02.2022"}}}, true},
    // LF line ends, a body of one line that also closes the document.
    {"oneline_lf", "oneline_lf.rtf", {{{"[NUME]", "Pop"}}}},
};

class FillGolden : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillGolden, MatchesGoldenFile) {
    const FillCase& c = GetParam();
    TestFolders folders;
    TRTFReplace rtf;
    rtf.RTFSursa = dataPath(c.model);
    rtf.RTFDest = folders.path("out.rtf");
    ASSERT_TRUE(rtf.BeginDoc());
    for (size_t r = 0; r < c.records.size(); ++r) {
        for (const auto& [ph, value] : c.records[r]) rtf.AddPair(ph, value);
        if (c.untilMarker) rtf.WriteBodyUntil("terminoiu");
        else rtf.WriteBody();
        if (r + 1 < c.records.size()) rtf.AddPageBreak();
    }
    rtf.FinishDoc();
    const QByteArray out = test::readFile(rtf.RTFDest);
    EXPECT_TRUE(test::matchesGolden(QString("rtf/golden/%1.rtf").arg(c.name), out));
    EXPECT_TRUE(out.endsWith("\r\n}\r\n"));
    EXPECT_EQ(out.count("\r\n\\par \\page\r\n"), qsizetype(c.records.size() - 1));
}

INSTANTIATE_TEST_SUITE_P(Rtf, FillGolden, ::testing::ValuesIn(kFillCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfFill, PairsOfOneRecordDoNotLeakIntoTheNext) {
    TestFolders folders;
    test::writeFile(folders.path("m.rtf"), "{\\rtf1\r\n\\pard [A] [B]\\par\r\n}\r\n");
    TRTFReplace rtf;
    rtf.RTFSursa = folders.path("m.rtf");
    rtf.RTFDest = folders.path("o.rtf");
    ASSERT_TRUE(rtf.BeginDoc());
    rtf.AddPair("[A]", "1");
    rtf.AddPair("[B]", "x");
    rtf.AddPair("[B]", "y");
    rtf.WriteBody();
    rtf.AddPageBreak();
    rtf.AddPair("[A]", "2");
    rtf.WriteBody();
    rtf.FinishDoc();
    EXPECT_EQ(test::readFile(rtf.RTFDest),
              "{\\rtf1\r\n\\pard 1 x\\par\r\n\\pard 1 y\\par\r\n\\par \\page\r\n\\pard 2 [B]\\par\r\n}\r\n");
}

TEST(RtfFill, BeginDocRefusesModelsThatAreNoDocument) {
    TestFolders folders;
    for (const char* model : {"empty.rtf", "nopard.rtf", "missing.rtf"}) {
        SCOPED_TRACE(model);
        TRTFReplace rtf;
        rtf.RTFSursa = dataPath(model);
        rtf.RTFDest = folders.path("out.rtf");
        EXPECT_FALSE(rtf.BeginDoc());
        EXPECT_FALSE(QFileInfo::exists(rtf.RTFDest));
    }
    TRTFReplace none;
    none.RTFDest = folders.path("out.rtf");
    EXPECT_FALSE(none.BeginDoc());
}

TEST(RtfFill, BeginDocRefusesAnOutputOpenInTheWordProcessor) {
    TestFolders folders;
    const QString dest = folders.path("Dispozitie0.rtf");
    test::writeFile(dest, "vechi");
    test::writeFile(folders.path(".~lock.Dispozitie0.rtf#"), "lock");
    TRTFReplace rtf;
    rtf.RTFSursa = dataPath("model.rtf");
    rtf.RTFDest = dest;
    EXPECT_FALSE(rtf.BeginDoc());
    EXPECT_EQ(test::readFile(dest), "vechi");
}

TEST(RtfFill, WriteFailsLoudlyWhenTheOutputIsGone) {
    TestFolders folders;
    TRTFReplace rtf;
    rtf.RTFSursa = dataPath("model.rtf");
    rtf.RTFDest = folders.path("no/such/folder/out.rtf");
    EXPECT_FALSE(rtf.BeginDoc());
    EXPECT_THROW(rtf.FinishDoc(), RtfError);
}

TEST(RtfPickDest, SkipsFilesHeldOpenAndReusesClosedOnes) {
    TestFolders folders;
    const QString base = folders.path("Temp/Dispozitie");
    for (const char* name : {"Dispozitie0.rtf", "Dispozitie1.rtf", "Dispozitie2.rtf"})
        test::writeFile(folders.path(QString("Temp/") + name), "x");
    test::writeFile(folders.path("Temp/.~lock.Dispozitie0.rtf#"), "l");
    test::writeFile(folders.path("Temp/.~lock.Dispozitie1.rtf#"), "l");
    TRTFReplace rtf;
    ASSERT_TRUE(rtf.PickDest(base));
    EXPECT_EQ(rtf.RTFDest, base + "2.rtf");
    EXPECT_FALSE(QFileInfo::exists(base + "2.rtf"));  // the closed file was deleted
    EXPECT_TRUE(QFileInfo::exists(base + "0.rtf"));
}

TEST(RtfPickDest, FailsWhenAllHundredNamesAreHeldOpen) {
    TestFolders folders;
    const QString base = folders.path("Temp/D");
    for (int n = 0; n < 100; ++n) {
        test::writeFile(base + QString::number(n) + ".rtf", "x");
        test::writeFile(folders.path(QString("Temp/.~lock.D%1.rtf#").arg(n)), "l");
    }
    TRTFReplace rtf;
    rtf.RTFDest = "neschimbat";
    EXPECT_FALSE(rtf.PickDest(base));
    EXPECT_EQ(rtf.RTFDest, "neschimbat");
}

TEST(RtfOpenDoc, HandsOnlyAnExistingFileWithAFolderToTheDesktop) {
    TestFolders folders;
    test::writeFile(folders.path("doc.rtf"), "{}");
    FakeOperator op;
    TRTFReplace rtf;
    for (const QString& dest : {QString(), QString("doc.rtf"), folders.path("lipsa.rtf"), folders.path("doc.rtf")}) {
        rtf.RTFDest = dest;
        rtf.OpenDoc(op);
    }
    EXPECT_EQ(op.opened, QStringList{folders.path("doc.rtf")});
}

struct EscapeCase {
    const char* value;  // UTF-8
    bool upper;
    const char* escaped;
};

const EscapeCase kEscapes[] = {
    {"Str. {Nou} 3", false, "Str. (Nou) 3"},
    {"C:\\date\\par", false, "C:\\\\date\\\\par"},
    {"\xC5\x9E" "i \xC5\xA2", false, "\\'aai \\'de"},                       // Ş Ţ
    {"M\xC4\x83rg\xC4\x83rit", true, "M\\'c3RG\\'c3RIT"},                   // ă rises with a-z
    // Every letter of the code page rises: ş ţ ă â î, the comma-below forms, other accents.
    {"\xC5\x9F" "tefan m\xC4\x83gureanu", true, "\\'aaTEFAN M\\'c3GUREANU"},
    {"\xC5\xA3ib\xC4\x83ne\xC5\x9Fti \xC3\xAE\xC3\xA2", true, "\\'deIB\\'c3NE\\'aaTI \\'ce\\'c2"},
    {"\xC8\x99" "i \xC8\x9B", true, "\\u536?I \\u538?"},                     // ș ț -> Ș Ț
    {"\xC3\xB6 \xC5\x82 \xC4\x8D", true, "\\'d6 \\'a3 \\'c8"},                // ö ł č
    {"\xC3\x9F \xC2\xB5 \xC3\x97 5", true, "\\'df \\'b5 \\'d7 5"},          // ß µ × have no capital here
    {"\xC5\x9E\xC4\x82 \xC3\x8E", true, "\\'aa\\'c3 \\'ce"},              // capitals stay
    {"\xC8\x99" "i \xC8\x9A", false, "\\u537?i \\u538?"},                   // ș Ț: not in the code page
    {"\xE2\x82\xAC 5", false, "\\'80 5"},                                    // euro sign
    {"\xF0\x9F\x98\x80", false, "\\u-10179?\\u-8704?"},                      // outside the BMP
    {"linia1\nlinia2\tx", false, "linia1 linia2 x"},
};

TEST(RtfEscape, ValuesCannotChangeTheDocument) {
    for (const EscapeCase& c : kEscapes) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(rtf::escapeValue(QString::fromUtf8(c.value), c.upper), QByteArray(c.escaped));
    }
}

TEST(RtfFind, LettersMatchWithoutCaseOtherCharactersExactly) {
    EXPECT_EQ(rtf::findNoCase("ab [nume] [NUME]", "[NUME]"), 3);
    EXPECT_EQ(rtf::findNoCase("ab [nume] [NUME]", "[NUME]", 4), 10);
    EXPECT_EQ(rtf::findNoCase("[nr_cere]", "[NR_CERE]"), 0);
    EXPECT_EQ(rtf::findNoCase("[nr-cere]", "[NR_CERE]"), -1);
    EXPECT_EQ(rtf::findNoCase("\xe3[X]", "\xc3[X]"), -1);  // ă and Ă are not letters a-z
    EXPECT_EQ(rtf::findNoCase("[NU", "[NUME]"), -1);
}

}  // namespace
