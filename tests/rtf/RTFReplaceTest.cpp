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

// The same records through one run (model read once, lines planned once, one buffered
// output): the golden bytes again, runs of a repeated placeholder and the marker included.
TEST_P(FillGolden, StreamedRunMatchesGoldenFile) {
    const FillCase& c = GetParam();
    TestFolders folders;
    TRTFReplace rtf;
    rtf.RTFSursa = dataPath(c.model);
    rtf.RTFDest = folders.path("out.rtf");
    ASSERT_TRUE(rtf.BeginStream());
    for (size_t r = 0; r < c.records.size(); ++r) {
        for (const auto& [ph, value] : c.records[r]) rtf.AddPair(ph, value);
        if (c.untilMarker) rtf.WriteBodyUntil("terminoiu");
        else rtf.WriteBody();
        if (r + 1 < c.records.size()) rtf.AddPageBreak();
    }
    rtf.FinishDoc();
    EXPECT_TRUE(test::matchesGolden(QString("rtf/golden/%1.rtf").arg(c.name), test::readFile(rtf.RTFDest)));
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

namespace {

// Writes the records one document each (page breaks between) through BeginDoc or BeginStream.
QByteArray fillRun(const QString& model, const QString& dest, const std::vector<Pairs>& records, bool stream) {
    TRTFReplace rtf;
    rtf.RTFSursa = model;
    rtf.RTFDest = dest;
    if (!(stream ? rtf.BeginStream() : rtf.BeginDoc())) return {};
    for (size_t r = 0; r < records.size(); ++r) {
        for (const auto& [ph, value] : records[r]) rtf.AddPair(ph, value);
        rtf.WriteBody();
        if (r + 1 < records.size()) rtf.AddPageBreak();
    }
    rtf.FinishDoc();
    return test::readFile(dest);
}

}  // namespace

// Many documents in one run, against the same records written document by document: the
// placeholders typed in three cases, long and short ones, a stray "[" before a placeholder,
// "[text]" of the model, values holding brackets or another placeholder, empty values,
// letters outside ASCII, a record with a different list of pairs, one with the same
// placeholder twice, one whose pair differs only in case, and a run of three values.
TEST(RtfFill, StreamedRunWritesTheBytesOfDocumentByDocumentFilling) {
    TestFolders folders;
    const QString model = folders.path("m.rtf");
    test::writeFile(model,
                    "{\\rtf1\\ansi\\ansicpg1250\r\n"
                    "{\\fonttbl{\\f0 Times;}}  \\pard\\plain Dispozitia [NR] din [DATA], [Data] [data]\\par\r\n"
                    "Catre [DLUI] [NUME] ([Nume], [nume]) [[NUME]] [CNP]] [text] [NUME\\par\r\n"
                    "\r\n"
                    "Domiciliul: [Domiciliu] [DOMICILIU] x[[CNP] [LITERA][SUMA][SL]\\par\r\n"
                    "{\\b [NECUNOSCUT] [NR1] [Nr] [MOTIV]}\\par\r\n"
                    "  [NUME] [SUMA]}  \r\n");
    auto record = [](int i) {
        const QString n = QString::number(i);
        Pairs p{{"[NR]", i % 5 == 0 ? QString() : n},
                {"[DATA]", "0" + n + ".11.2021"},
                {"[DLUI]", i % 2 ? "domnului" : "doamnei"},
                {"[NUME]", QString::fromUtf8("Mărgărit Ștefania ß µ ") + n},
                {"[Domiciliu]", QString::fromUtf8("Str. {Ţării} \\ nr. ") + n},
                {"[CNP]", "19" + n},
                {"[LITERA]", i % 3 ? "a" : ""},
                {"[SUMA]", QString::number(i * 10)},
                {"[SL]", " "},
                {"[Motiv]", "motiv " + n}};
        if (i % 7 == 3) p[3].second = "[CNP]";         // a value that is another placeholder
        if (i % 7 == 4) p[4].second = "Bloc [A] [B";  // a value with brackets
        if (i % 7 == 5) p[3].second = "cnp";  // "[[NUME]]" becomes "[CNP]", filled after it
        if (i % 11 == 5) p.erase(p.begin() + 5);      // another list of pairs
        if (i % 13 == 6) p.emplace_back("[Nume]", "alt nume");  // the same, in another case
        if (i % 17 == 7) p.emplace_back("[NUME]", "al doilea");  // a run of two
        if (i % 19 == 8) {
            p.emplace_back("[SL]", "X");
            p.emplace_back("[SL]", "Y");  // a run of three with the first
        }
        return p;
    };
    std::vector<Pairs> records;
    for (int i = 1; i <= 60; ++i) records.push_back(record(i));
    const QByteArray byDocument = fillRun(model, folders.path("a.rtf"), records, false);
    const QByteArray streamed = fillRun(model, folders.path("b.rtf"), records, true);
    ASSERT_FALSE(byDocument.isEmpty());
    EXPECT_EQ(streamed, byDocument);
    EXPECT_EQ(byDocument.count("\\par \\page\r\n"), 59);
    EXPECT_TRUE(byDocument.contains("M\\'c3RG\\'c3RIT"));  // upper-cased in the code page
    EXPECT_TRUE(byDocument.contains("[text]"));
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

// A run reuses the escaped form of a value equal to the one at the same place of the record
// before only when both were added alike: lines joined by AddLines are not AddPair's text.
TEST(RtfFill, AStreamedRecordTakesNoValueOfTheOneBeforeAddedOtherwise) {
    TestFolders folders;
    test::writeFile(folders.path("m.rtf"), "{\\rtf1\r\n\\pard [A] [B]\\par\r\n}\r\n");
    QByteArray written[2];
    for (bool stream : {false, true}) {
        TRTFReplace rtf;
        rtf.RTFSursa = folders.path("m.rtf");
        rtf.RTFDest = folders.path(stream ? "s.rtf" : "d.rtf");
        ASSERT_TRUE(stream ? rtf.BeginStream() : rtf.BeginDoc());
        rtf.AddLines("[A]", {"unu", "doi"});
        rtf.AddPair("[B]", "x");
        rtf.WriteBody();
        rtf.AddPageBreak();
        rtf.AddPair("[A]", "unu\ndoi");
        rtf.AddPair("[B]", "x");
        rtf.WriteBody();
        rtf.FinishDoc();
        written[stream] = test::readFile(rtf.RTFDest);
    }
    EXPECT_EQ(written[1], written[0]);
    EXPECT_EQ(written[1], "{\\rtf1\r\n\\pard unu\\line doi x\\par\r\n\\par \\page\r\n\\pard unu doi x\\par\r\n}\r\n");
}

// A UTF-16 unit without its pair is the replacement character, as QString::toUcs4 reads it.
TEST(RtfEscape, ALoneSurrogateIsTheReplacementCharacter) {
    const QString lone = QString("a") + QChar(0xD800) + "b" + QChar(0xDC00) + QChar(0xDC00) + QChar(0xD83D);
    const auto ucs4 = lone.toUcs4();
    const QString replaced = QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs4.constData()), ucs4.size());
    for (bool upper : {false, true}) {
        EXPECT_EQ(rtf::escapeValue(lone, upper), rtf::escapeValue(replaced, upper));
        EXPECT_EQ(rtf::escapeValue(lone, upper).count("\\u-3?"), 4);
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
