// Typed text against stored names: the comma-below and cedilla S/T are one letter, a
// letter typed without its diacritic matches it with one, and the prefix rule holds.
#include "core/Helpers.h"
#include "core/TextMatch.h"

#include <gtest/gtest.h>

using namespace focuvia;

namespace {

struct SearchCase {
    const char* typed;   // what the clerk types (UTF-8)
    const char* stored;  // the name as the table holds it (cedilla forms only)
    bool found;
};

// ŞTEFĂNESCU and ŢIBĂNEŞTI as the Windows-1250 tables store them.
const SearchCase kSearch[] = {
    {"ȘTE", "ŞTEFĂNESCU ION", true},             // comma-below typed, cedilla stored
    {"ște", "ŞTEFĂNESCU ION", true},             // lower case comma-below
    {"şte", "ŞTEFĂNESCU ION", true},             // lower case cedilla
    {"ŞTEFĂNESCU", "ŞTEFĂNESCU ION", true},      // exactly as stored
    {"STEFANESCU", "ŞTEFĂNESCU ION", true},      // typed without diacritics
    {"stefanescu i", "ŞTEFĂNESCU ION", true},    // without diacritics, lower case
    {"ȚIBĂNEȘ", "ŢIBĂNEŞTI MARIA", true},        // both letters comma-below
    {"TIBANES", "ŢIBĂNEŞTI MARIA", true},
    {"ŢIBANEŞ", "ŢIBĂNEŞTI MARIA", true},        // mixed: some diacritics typed, some not
    {"IONITA", "IONIŢĂ ANA", true},
    {"ÎN", "ÎNCEPUTU ANA", true},
    {"IN", "ÎNCEPUTU ANA", true},
    {"ȘT", "STANCU ION", false},                 // a diacritic typed is not dropped
    {"Ă", "ANDREI ION", false},
    {"TEF", "ŞTEFĂNESCU ION", false},            // prefix only, not anywhere in the name
    {"STEFANESCU IONEL", "ŞTEFĂNESCU ION", false},  // longer than the name
    {"POP", "APOPEI DAN", false},
    {"", "ŞTEFĂNESCU ION", true},                // empty shows every row
    {"S%", "ŞTEFAN", false},                     // taken literally
    {"STEFAN-", "ŞTEFAN-POP", true},
    {"Ş", "ŞERBAN", true},
    {"S", "ŞERBAN", true},
    {"Ş", "SERBAN", false},
    {"ȘERBAN", "SERBAN", false},
};

class NameSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(NameSearch, TypedAgainstStored) {
    const SearchCase& c = GetParam();
    EXPECT_EQ(NameBeginsWith(QString::fromUtf8(c.stored), QString::fromUtf8(c.typed)), c.found)
        << "typed \"" << c.typed << "\" stored \"" << c.stored << "\"";
}

INSTANTIATE_TEST_SUITE_P(TypedTimesStored, NameSearch, ::testing::ValuesIn(kSearch));

TEST(NameSearch, ADecomposedStoredNameIsComposedFirst) {
    // S + combining cedilla (U+0327), as a name pasted from another program may hold it.
    const QString stored = QString("S") + QChar(0x0327) + "TEFAN";
    EXPECT_TRUE(NameBeginsWith(stored, QString::fromUtf8("ȘTE")));
    EXPECT_TRUE(NameBeginsWith(stored, "STE"));
    EXPECT_FALSE(NameBeginsWith(stored, QString::fromUtf8("ȘTA")));
    const NamePrefix prefix(QString::fromUtf8("ște"));
    EXPECT_TRUE(prefix.matches(QString::fromUtf8("ŞTEFĂNESCU")));
    EXPECT_FALSE(prefix.matches("STANCU"));
    EXPECT_TRUE(NamePrefix().matches("ORICE"));
}

TEST(NameSearch, DecomposedTypingIsOneLetter) {
    // S + combining comma below (U+0326), as some input methods send it.
    const QString typed = QString("S") + QChar(0x0326) + "TE";
    EXPECT_TRUE(NameBeginsWith(QString::fromUtf8("ŞTEFĂNESCU"), typed));
}

struct SameCase {
    const char* a;
    const char* b;
    bool same;
};

const SameCase kSame[] = {
    {"ȘTEFĂNEȘTI", "ŞTEFĂNEŞTI", true},
    {"țăndărei", "ŢĂNDĂREI", true},
    {"BRAȘOV", "brasov", false},  // equality keeps the diacritics apart
    {"ELECTRICA SA", "ELECTRICA  SA", false},
    {"PENSIONAR", "pensionar", true},
};

class SameNameTable : public ::testing::TestWithParam<SameCase> {};

TEST_P(SameNameTable, FoldsOnlyTheCommaAndTheCase) {
    const SameCase& c = GetParam();
    EXPECT_EQ(SameName(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same) << c.a << " / " << c.b;
}

INSTANTIATE_TEST_SUITE_P(Pairs, SameNameTable, ::testing::ValuesIn(kSame));

TEST(SelectByText, FindsTheStoredFormOfACommaBelowName) {
    const QStringList localities{QString::fromUtf8("BUCUREŞTI"), QString::fromUtf8("ŢIBĂNEŞTI")};
    EXPECT_EQ(SelectByText(localities, QString::fromUtf8("ȚIBĂNEȘTI")), 1);
    EXPECT_EQ(SelectByText(localities, QString::fromUtf8("bucurești")), 0);
    EXPECT_EQ(SelectByText(localities, "TIBANESTI"), -1);
}

TEST(BaseLetter, RomanianLettersLoseTheirDiacritic) {
    const struct {
        char16_t in;
        char out;
    } cases[] = {{u'ă', 'A'}, {u'Â', 'A'}, {u'î', 'I'}, {u'ș', 'S'}, {u'Ş', 'S'},
                 {u'ț', 'T'}, {u'Ţ', 'T'}, {u'é', 'E'}, {u'ł', 'L'}, {u'x', 'X'}};
    for (const auto& c : cases) EXPECT_EQ(BaseLetter(QChar(c.in)), QChar(c.out)) << int(c.in);
}

}  // namespace
