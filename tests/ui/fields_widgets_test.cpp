// The input-field widgets driven with real key events, offscreen: what the operator types
// is what the rules allow.
#include "ui/fields/CnpEdit.h"
#include "ui/fields/FolderChooser.h"
#include "ui/fields/NumericEdit.h"
#include "ui/fields/NumericF.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>
#include <memory>

using namespace focuvia;

namespace {

// Types keys into the widget: '\b' is Backspace, '\x7f' Delete, '<' Left, '>' Right,
// every other character is typed as itself.
void typeInto(QWidget* w, const QString& keys) {
    // Keys go in one at a time, so the widget judges each against the text and caret left by the
    // one before. The four marker characters cannot be typed as themselves through this helper.
    for (QChar c : keys) {
        if (c == '\b') QTest::keyClick(w, Qt::Key_Backspace);
        else if (c == QChar(0x7f)) QTest::keyClick(w, Qt::Key_Delete);
        else if (c == '<') QTest::keyClick(w, Qt::Key_Left);
        else if (c == '>') QTest::keyClick(w, Qt::Key_Right);
        else QTest::keyClicks(w, QString(c));
    }
}

// One value for each field set-up under test; a new one also needs its case in make().
enum class Kind { Cnp, VenitTotal, NrMembri, NrLuni, NrDisp, AnulL };

// Returns the common base class, so a single test body can drive CnpEdit, NumericF and NumericEdit
// alike. The constructor arguments carry the limits that the cases check, for example two decimals
// for VenitTotal and none for NrMembri.
std::unique_ptr<QLineEdit> make(Kind k) {
    switch (k) {
        case Kind::Cnp: return std::make_unique<CnpEdit>();
        case Kind::VenitTotal: return std::make_unique<NumericF>(10, 2, 10);
        case Kind::NrMembri: return std::make_unique<NumericF>(4, 0, 4);
        case Kind::NrLuni: return std::make_unique<NumericF>(2, 0, 2);
        case Kind::NrDisp: return std::make_unique<NumericF>(0, 0, 10);
        case Kind::AnulL: return std::make_unique<NumericEdit>(9999, 4);
    }
    // Reached only by a value outside the enumerators.
    return nullptr;
}

// One row of the table: the text and caret before typing, the keys in the notation of typeInto,
// and in text the content expected afterwards.
struct WidgetCase {
    const char* name;
    Kind kind;
    const char* start;  // set from code
    int caret;          // -1: the whole text selected
    const char* keys;
    const char* text;
};
// GoogleTest finds this overload by argument type and prints the case name in failures in place of
// the raw bytes of the struct.
void PrintTo(const WidgetCase& c, std::ostream* os) { *os << c.name; }

class FieldWidgetTest : public ::testing::TestWithParam<WidgetCase> {};

// The caret is placed after setText because setText moves it to the end. A negative caret selects
// the whole text, so the first accepted key replaces it.
TEST_P(FieldWidgetTest, TypingLeavesTheRightText) {
    const WidgetCase& c = GetParam();
    auto w = make(c.kind);
    w->setText(QString::fromLatin1(c.start));
    if (c.caret < 0) w->selectAll();
    else w->setCursorPosition(c.caret);
    typeInto(w.get(), QString::fromLatin1(c.keys));
    EXPECT_EQ(w->text(), QString::fromLatin1(c.text));
}

// Refused keys are dropped while the rest go on: "1234.567" ends as "1234.56", cut and not
// rounded. In CnpBackspaceAndDelete the caret goes from 5 to 3 in "12345", Backspace takes the 3
// and Delete the 4, leaving "125". In YearEditedInside one step left and Backspace turn "2025"
// into "205" with the caret after the 0, and the 1 makes "2015". The lambda turns the names into
// test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, FieldWidgetTest,
    ::testing::Values(
        WidgetCase{"CnpDigitsOnly", Kind::Cnp, "", 0, "18a0-01.01 221144", "1800101221144"},
        WidgetCase{"CnpStopsAtThirteen", Kind::Cnp, "", 0, "18001012211449", "1800101221144"},
        WidgetCase{"CnpBackspaceAndDelete", Kind::Cnp, "12345", 5, "<<\b\x7f", "125"},
        WidgetCase{"CnpZeroCleared", Kind::Cnp, "0", 1, "7", "7"},
        WidgetCase{"CnpSelectionReplaced", Kind::Cnp, "1800101221144", -1, "2", "2"},
        WidgetCase{"IncomeTwoDecimals", Kind::VenitTotal, "0", -1, "1234.567", "1234.56"},
        WidgetCase{"IncomeNoSecondPoint", Kind::VenitTotal, "0", -1, "12.3.4", "12.34"},
        WidgetCase{"MembersNoPoint", Kind::NrMembri, "0", -1, "3.5", "35"},
        WidgetCase{"MembersFourDigits", Kind::NrMembri, "0", -1, "123456", "1234"},
        WidgetCase{"DigitOverZero", Kind::NrMembri, "0", 1, "5", "5"},
        WidgetCase{"LastDigitErasedLeavesZero", Kind::NrMembri, "5", 1, "\b", "0"},
        WidgetCase{"DeleteIgnored", Kind::NrMembri, "57", 0, "\x7f", "57"},
        WidgetCase{"ZeroInFrontOfMonthsRefused", Kind::NrLuni, "3", 0, "0", "3"},
        WidgetCase{"DispositionMinusOnZero", Kind::NrDisp, "0", 1, "-", "-"},
        WidgetCase{"DispositionMinusOnce", Kind::NrDisp, "0", 1, "-12-", "-12"},
        WidgetCase{"DispositionTwoZerosRefused", Kind::NrDisp, "0", 1, "-00", "-0"},
        WidgetCase{"YearFifthDigitRefused", Kind::AnulL, "2025", 4, "6", "2025"},
        WidgetCase{"YearMinusRefused", Kind::AnulL, "2025", 0, "-", "2025"},
        WidgetCase{"YearTypedOverZero", Kind::AnulL, "0", 1, "2024", "2024"},
        WidgetCase{"YearEditedInside", Kind::AnulL, "2025", 4, "<\b1", "2015"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldWidgets, PasteAndCutAreRefused) {
    // The clipboard holds letters and digits, so a paste that merely filtered out the letters
    // would still add "12" and be caught.
    QApplication::clipboard()->setText("abc12");
    CnpEdit cnp;
    cnp.setText("123");
    cnp.setCursorPosition(3);
    QTest::keyClick(&cnp, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cnp.text(), "123");
    NumericF venit(10, 2, 10);
    // With everything selected, a cut that went through would leave the field empty instead of
    // "0".
    venit.selectAll();
    QTest::keyClick(&venit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(venit.text(), "0");
    NumericEdit year(9999, 4);
    // Shift+Insert is the other paste shortcut and must be refused like Ctrl+V.
    QTest::keyClick(&year, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(year.text(), "0");
    // A character typed with Alt does not slip past the rules.
    year.setCursorPosition(1);
    QTest::keyClick(&year, 'x', Qt::AltModifier);
    EXPECT_EQ(year.text(), "0");
    // Caret keys still work: Home, then a digit in front.
    cnp.setText("23");
    QTest::keyClick(&cnp, Qt::Key_Home);
    QTest::keyClicks(&cnp, "1");
    EXPECT_EQ(cnp.text(), "123");
}

// The same fourteen digits are kept whole when set from code, where corect() reports them, but
// stop at thirteen when typed. Stored values that break the typing limits must still be shown
// unchanged.
TEST(FieldWidgets, TextSetFromCodeIsKeptWholeWhileTypingIsBounded) {
    NumericF lim(4, 0, 4);
    lim.setText("1386.5");  // a stored limit, longer than the field's four characters
    EXPECT_EQ(lim.text(), "1386.5");
    EXPECT_DOUBLE_EQ(lim.value(), 1386.5);
    CnpEdit cnp;
    cnp.setText("18001012211440");
    EXPECT_EQ(cnp.text(), "18001012211440");
    EXPECT_FALSE(cnp.corect());
    cnp.setText("");
    typeInto(&cnp, "18001012211440");
    EXPECT_EQ(cnp.text(), "1800101221144");
    NumericEdit year(9999, 4);
    year.setText("123456");
    EXPECT_EQ(year.text(), "123456");
    // Dropped text would be one more way in besides the keyboard, so none of the three fields
    // takes drops.
    EXPECT_FALSE(cnp.acceptDrops() || lim.acceptDrops() || year.acceptDrops());
}

TEST(FieldWidgets, DerivedValues) {
    CnpEdit cnp;
    EXPECT_FALSE(cnp.corect());  // empty, AcceptGol no
    // The first digit, 6, stands for a woman born in the 2000s, and the next six, 150307, for 7
    // March 2015. The last digit is not the right check digit for this number, so the birth date
    // and sex are read without depending on it.
    typeInto(&cnp, "6150307123456");
    EXPECT_EQ(cnp.nascutLa(), QDate(2015, 3, 7));
    EXPECT_EQ(cnp.sex(), fields::CnpSex::Female);
    cnp.setText("1800101221144");  // from code, unrestricted
    EXPECT_TRUE(cnp.corect());

    NumericF venit(10, 2, 10);
    EXPECT_EQ(venit.text(), "0");
    EXPECT_EQ(venit.alignment() & Qt::AlignRight, Qt::AlignRight);
    venit.setText(".5");
    EXPECT_DOUBLE_EQ(venit.value(), 0.5);

    NumericEdit nr(1111111111, 10);
    // intact() follows the content and not the fact of typing: the 3 turns 17 into 173, and
    // erasing it brings the starting value and the intact state back.
    nr.setInitial("17");
    EXPECT_TRUE(nr.intact());
    nr.setCursorPosition(2);
    typeInto(&nr, "3");
    EXPECT_FALSE(nr.intact());
    EXPECT_EQ(nr.wholeValue(), 173);
    typeInto(&nr, "\b");
    EXPECT_TRUE(nr.intact());
}

TEST(FieldWidgets, EnteringANumericFieldSelectsItsText) {
    QWidget window;
    // The plain field gives Tab a place to start from; the tab order follows the order in which
    // the two are created.
    auto* first = new QLineEdit(&window);
    auto* venit = new NumericF(10, 2, 10, &window);
    venit->setText("250.5");
    window.show();
    // Key focus is given only in an active window, so the test waits for activation before it
    // moves between the fields.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(venit->hasFocus());
    EXPECT_EQ(venit->selectedText(), "250.5");
    // The digit replaces the selected amount; without the selection on entry it would be added to
    // "250.5".
    typeInto(venit, "7");
    EXPECT_EQ(venit->text(), "7");
}

TEST(FolderChooser, ExistsAndCreateWithParents) {
    QTemporaryDir dir;
    const QString deep = dir.path() + "/a/b/c";
    EXPECT_TRUE(folderExists(dir.path()));
    EXPECT_FALSE(folderExists(deep));
    EXPECT_FALSE(folderExists(""));
    EXPECT_TRUE(createFolderWithParents(deep));
    EXPECT_TRUE(folderExists(deep));
    // A folder that already exists counts as success, so callers need not check first.
    EXPECT_TRUE(createFolderWithParents(deep));  // already there
    EXPECT_TRUE(folderInside(deep, dir.path()));
    // A folder counts as inside itself. The two refusals after it rule out a plain comparison of
    // text: "-other" shares the beginning of the path but is a sibling, and "/a/../../x" climbs
    // out once the dots are resolved.
    EXPECT_TRUE(folderInside(dir.path(), dir.path()));
    EXPECT_FALSE(folderInside(dir.path() + "-other", dir.path()));
    EXPECT_FALSE(folderInside(dir.path() + "/a/../../x", dir.path()));
}

}  // namespace
