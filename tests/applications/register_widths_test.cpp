// A save is accepted only when every value fits its column of Cereri as the table's layout
// has it: a value too wide is refused at its field before anything is taken or written,
// and the editor's numeric fields take their digit limits from the same layout.
#include "applications/register/ApplicationEditor.h"
#include "applications/register_fixture.h"
#include "storage/Counters.h"

#include <functional>

using namespace focuvia;
using namespace focuvia::reg;
using namespace focuvia::test;

namespace {

const QString kApplicant = cnp12("285031504001");

// Cereri with the program's layout, one column changed.
void narrowCereri(RegisterData& d, const QString& column, int width, int decimals = 0) {
    // Drops the table and makes it again, so the stored rows are lost: call it before anything is
    // stored. A column name that is not in the layout changes nothing.
    QList<ColumnDef> columns = cereriColumns();
    for (ColumnDef& c : columns)
        if (c.name == column) {
            c.width = width;
            c.decimals = decimals;
        }
    d.db.dropTable(d.w().table("Cereri"));
    d.db.createTable(d.w().table("Cereri"), columns);
}

// One value that is too wide for its column. The width counts only when a column is named;
// change() then spoils a form that would otherwise pass.
struct WideCase {
    const char* name;
    const char* column;  // narrowed in the layout first (nullptr: the program's layout)
    int width;
    std::function<void(EditorForm&)> change;
    const char* field;   // where the hint points
};

class TooWide : public ::testing::TestWithParam<WideCase> {
protected:
    RegisterData d;
    EditorMemory memory;
};

TEST_P(TooWide, IsRefusedAtItsFieldAndNothingIsTaken) {
    const WideCase& c = GetParam();
    if (c.column) narrowCereri(d, c.column, c.width);
    // Known starting values, so the checks at the end can tell a counter that was left alone from
    // one that was taken and put back differently. NR_CERE is left unset and must still be empty.
    d.settings.write("INDEX", "NRCRT", "7");
    d.settings.write("INDEX", "IDLOG", "5");
    ApplicationEditor editor(d.env, memory);
    editor.openNew();
    EditorForm& f = editor.form();
    f.cnpSol = kApplicant;
    // Setting a form field directly tells the editor nothing, so the call that follows reports the
    // change, as typing in the field would.
    editor.applicantCodeChanged();
    f.subSemn = "IONESCU MARIA";
    editor.applicantNameChanged();
    f.localit = "BACAU";
    f.adresa = "STR. MARE NR. 1";
    f.nrMembri = "2";
    f.venitTotal = "600";
    f.furnizor = "ENEL ENERGIE";
    f.codClient = "12345";
    f.anulDec = "2023";
    f.nrLuni = "5";
    f.nrCere = "40";
    // Runs last, so the bad value replaces the good one and the other fields stay valid.
    c.change(f);
    // Taken after any change of layout, which rewrites the file. Comparing the bytes catches every
    // write, even one that leaves the rows looking the same.
    const QByteArray cereriBefore = readFile(d.w().table("Cereri"));

    EXPECT_FALSE(editor.save());
    EXPECT_FALSE(editor.accepted());
    EXPECT_EQ(d.op.lastHint(), "Valoare prea mare pentru acest camp");
    ASSERT_FALSE(d.op.hints.empty());
    EXPECT_EQ(d.op.hints.back().field, c.field);
    // nothing taken, nothing written
    EXPECT_EQ(d.settings.read("INDEX", "NR_CERE"), "");
    EXPECT_EQ(d.settings.read("INDEX", "NRCRT"), "7");
    EXPECT_EQ(d.settings.read("INDEX", "IDLOG"), "5");
    EXPECT_EQ(readFile(d.w().table("Cereri")), cereriBefore);
}

// The widths include the decimal point: 10 places with 2 decimals leave 7 whole digits, so the 8
// of 12345678 are too many. The address has 18 characters for 10 places. The last case changes no
// field, because TOTAL is computed; its hint points at the aid box CUAJUT instead.
INSTANTIATE_TEST_SUITE_P(
    Save, TooWide,
    ::testing::Values(
        // TVENIT N(10,2) holds 7 whole digits; a refused application brings no aid check
        WideCase{"Income", nullptr, 0,
                 [](EditorForm& f) {
                     f.venitTotal = "12345678";
                     f.statut = 3;
                     f.motiv = "VENIT PESTE LIMITA";
                 },
                 "VenitTotal"},
        WideCase{"Rooms", nullptr, 0, [](EditorForm& f) { f.nrCam = "1234567"; }, "NrCam"},
        WideCase{"Members", nullptr, 0, [](EditorForm& f) { f.nrMembri = "123456"; }, "NrMembri"},
        WideCase{"Number", nullptr, 0, [](EditorForm& f) { f.nrCere = "12345678901"; }, "Nr_Cere"},
        WideCase{"AddressInANarrowColumn", "ADRESA", 10, [](EditorForm& f) { f.adresa = "STR. LUNGA NR. 100"; },
                 "Adresa"},
        WideCase{"AmountInANarrowColumn", "TOTAL", 3, [](EditorForm&) {}, "CUAJUT"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the refusals, with values that fill their columns exactly: 9999999.99 takes
// all 10 places of TVENIT, and one more digit would be refused.
TEST(SaveWidths, ValuesThatFitAreAccepted) {
    RegisterData d;
    EditorMemory memory;
    narrowCereri(d, "ADRESA", 18);
    ApplicationEditor editor(d.env, memory);
    editor.openNew();
    EditorForm& f = editor.form();
    f.cnpSol = kApplicant;
    editor.applicantCodeChanged();
    f.subSemn = "IONESCU MARIA";
    editor.applicantNameChanged();
    f.localit = "BACAU";
    f.adresa = "STR. LUNGA NR. 100";  // exactly 18
    f.nrMembri = "9999";
    f.venitTotal = "9999999.99";
    f.statut = 3;
    f.motiv = "VENIT PESTE LIMITA";
    f.furnizor = "ENEL ENERGIE";
    f.codClient = "12345";
    f.anulDec = "2023";
    f.nrLuni = "5";
    f.nrCere = "9999999999";
    EXPECT_TRUE(editor.save()) << d.op.lastHint().toStdString();
    // save() only accepts the values; the row reaches the table through this second step.
    writeNewApplication(editor);
    const ResultSet r = d.all("Cereri", "NRCRT");
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_EQ(r.number(0, "TVENIT"), 9999999.99);
    EXPECT_EQ(r.text(0, "ADRESA"), "STR. LUNGA NR. 100");
    // Ten nines do not fit in 32 bits, so the number must pass through storage as a 64-bit value.
    EXPECT_EQ(r.integer(0, "NR_CERE"), 9999999999);
}

// The masks hold whole digits, decimals and greatest length, in that order: own is what the field
// asks for, expected what the column leaves of it.
struct MaskCase {
    const char* field;
    const char* column;  // narrowed first (nullptr: the program's layout)
    int width, decimals;
    fields::NumericFMask own, expected;
};

class DigitLimits : public ::testing::TestWithParam<MaskCase> {};

TEST_P(DigitLimits, FollowTheColumn) {
    const MaskCase& c = GetParam();
    RegisterData d;
    EditorMemory memory;
    // Done before the editor is made, so that it meets the changed layout.
    if (c.column) narrowCereri(d, c.column, c.width, c.decimals);
    ApplicationEditor editor(d.env, memory);
    const fields::NumericFMask m = editor.numericMask(c.field, c.own);
    EXPECT_EQ(m.maskInt, c.expected.maskInt) << c.field;
    EXPECT_EQ(m.maskZec, c.expected.maskZec) << c.field;
    EXPECT_EQ(m.maxLength, c.expected.maxLength) << c.field;
}

// Each limit is the smaller of the field's own and the column's. TVENIT with 12 places and 3
// decimals leaves 12 - 3 - 1 = 8 whole digits; the field keeps its 2 decimals and its length of
// 10. NR_CERE cut to 6 gives 6 digits and length 6, while NrCam keeps its own 2.
INSTANTIATE_TEST_SUITE_P(
    Editor, DigitLimits,
    ::testing::Values(MaskCase{"VenitTotal", nullptr, 0, 0, {10, 2, 10}, {7, 2, 10}},
                      MaskCase{"VenitTotal", "TVENIT", 12, 3, {10, 2, 10}, {8, 2, 10}},
                      MaskCase{"Nr_Cere", nullptr, 0, 0, {10, 0, 10}, {10, 0, 10}},
                      MaskCase{"Nr_Cere", "NR_CERE", 6, 0, {10, 0, 10}, {6, 0, 6}},
                      MaskCase{"NrMembri", "NR_MEMBRI", 2, 0, {4, 0, 4}, {2, 0, 2}},
                      MaskCase{"NrCam", nullptr, 0, 0, {2, 0, 2}, {2, 0, 2}},
                      MaskCase{"AnulDec", nullptr, 0, 0, {4, 0, 4}, {4, 0, 4}}));

}  // namespace
