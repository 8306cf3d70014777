// The numeric-field table applied to the windows outside the editor: every listed field
// of the administration window, the remote window and the listing dialogs is a NumericF
// with its digits, and typing into it follows the numeric rules.
#include <QTest>
#include <functional>
#include <memory>

#include "ShellFixture.h"
#include "ui/documents/DocumentDialogs.h"
#include "ui/fields/NumericF.h"
#include "ui/safety/RemoteWindow.h"
#include "ui/shell/AdministrationWindow.h"

using namespace focuvia;

namespace {

// Checks numeric input fields by running one test body over a table of rows. Each row names a
// window, a field in it, the digits the field must report, a starting text, the keys to type and
// the text that must remain. The test builds the window from the fixture's objects, finds the
// field by object name and type, and sends the keys one at a time. A new field needs only a new
// row, unless its window is new too.
struct FieldCase {
    const char* window;
    const char* field;
    int maskInt, maskZec, maxLength;
    const char* start;  // set from code, caret at the end
    const char* keys;   // typed
    const char* text;   // left in the field
};

// The rows with a mask of 4, 8 or 10 drop the minus ("-9" leaves "9"), while those with a mask of
// 0 keep one leading minus ("-12-" leaves "-12"). A starting "0" gives way to the first digit, and
// deleting the "5" leaves "0", not an empty field.
const FieldCase kFields[] = {
    {"Administrare", "Lim1", 4, 0, 4, "0", "12345", "1234"},
    {"Administrare", "Lim11", 4, 0, 4, "0", "2.0", "20"},
    {"Administrare", "Cu1", 4, 0, 4, "0", "-9", "9"},
    {"Administrare", "Cu11", 4, 0, 4, "5", "\b", "0"},
    {"Administrare", "IndL", 4, 0, 4, "0", "x1", "1"},
    {"Administrare", "IndG", 4, 0, 4, "0", "300", "300"},
    {"Administrare", "IndT", 4, 0, 4, "0", "7", "7"},
    {"Administrare", "IndE", 4, 0, 4, "0", "30", "30"},
    {"Administrare", "IndE2", 4, 0, 4, "0", "99999", "9999"},
    {"Remote", "CodConf", 8, 0, 8, "0", "123456789", "12345678"},
    {"Remote", "CodConf", 8, 0, 8, "0", "-1.2", "12"},
    {"Listare Dispozitii", "Disp0", 0, 0, 10, "0", "-12", "-12"},
    {"Listare Dispozitii", "Disp1", 0, 0, 10, "0", "-", "-"},
    {"Dispozitie Unica", "NrDisp", 0, 0, 10, "0", "-", "-"},
    {"Dispozitie Unica", "NrDisp", 0, 0, 10, "0", "-12-", "-12"},
    {"Dispozitie Unica", "NrDisp", 0, 0, 10, "0", "-00", "-0"},
    {"Referate", "Cere0", 10, 0, 10, "0", "12345678901", "1234567890"},
    {"Referate", "Cere1", 10, 0, 10, "0", "-4", "4"},
};

class NumericFieldsInWindows : public test::ShellFixture, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(NumericFieldsInWindows, FieldHasItsDigitsAndTypesByTheRules) {
    const FieldCase& c = GetParam();
    std::unique_ptr<QWidget> window;
    const QString name = QString::fromLatin1(c.window);
    // The last branch takes whatever name is left, so a new window in the table needs its own
    // branch here; otherwise ReferatDialog is searched for its field.
    if (name == "Administrare") window = std::make_unique<ui::AdministrationWindow>(ctx, admin);
    else if (name == "Remote") window = std::make_unique<ui::RemoteWindow>(ctx, QString());
    else if (name == "Listare Dispozitii") window = std::make_unique<docui::SeparateDialog>(op, nullptr);
    else if (name == "Dispozitie Unica") window = std::make_unique<docui::SingleDialog>(settings, op, nullptr);
    else window = std::make_unique<docui::ReferatDialog>(op, nullptr);
    auto* f = window->findChild<NumericF*>(QString::fromLatin1(c.field));
    ASSERT_NE(f, nullptr) << c.window << " / " << c.field << " is not a numeric field";
    EXPECT_EQ(f->maskInt(), c.maskInt) << c.field;
    EXPECT_EQ(f->maskZec(), c.maskZec) << c.field;
    EXPECT_EQ(f->maxLength(), c.maxLength) << c.field;
    f->setText(QString::fromLatin1(c.start));
    // The keys act at the caret: the backspace row needs it after the "5" to have something to
    // delete.
    f->setCursorPosition(int(f->text().size()));
    for (QChar k : QString::fromLatin1(c.keys)) {
        if (k == '\b') QTest::keyClick(f, Qt::Key_Backspace);
        else QTest::keyClicks(f, QString(k));
    }
    EXPECT_EQ(f->text().toStdString(), std::string(c.text)) << c.window << " / " << c.field << " typed " << c.keys;
}

INSTANTIATE_TEST_SUITE_P(Table, NumericFieldsInWindows, ::testing::ValuesIn(kFields));

}  // namespace
