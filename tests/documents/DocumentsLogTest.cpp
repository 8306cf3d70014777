// The documents that take personal data out (dispositions, referats, application forms)
// leave one change-log entry each, with the month, the count and the file.
#include "documents/Dispositions.h"
#include "documents/DocsFixture.h"
#include "documents/Forms.h"
#include "storage/ChangeLog.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

using namespace focuvia;
using namespace focuvia::docs;
using namespace focuvia::test;

namespace {

class DocumentsLog : public DocsFixture {
protected:
    QStringList entries() {
        QStringList out;
        const ResultSet rs = db.query("SELECT ACTIUNE FROM " + Database::table(w.table("Log")) + " ORDER BY IDLOG");
        for (int r = 0; r < rs.rowCount(); ++r) out << rs.text(r, "ACTIUNE");
        return out;
    }
    // Runs one document; expects exactly one new entry: prefix + " -> " + the file.
    void expectOneEntry(const std::function<QString()>& run, const QString& prefix) {
        SCOPED_TRACE(prefix.toStdString());
        const QStringList before = entries();
        const QString file = run();
        ASSERT_FALSE(file.isEmpty()) << op.lastText().toStdString();
        const QStringList after = entries();
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.mid(0, before.size()), before);
        EXPECT_EQ(after.last(), (prefix + " -> " + QDir::toNativeSeparators(file)).left(kLogActionWidth));
    }
};

TEST_F(DocumentsLog, EveryDocumentLeavesOneEntry) {
    addApplication(1, 1, {{"NR_DISP", "5"}, {"DATADISP", "2021-11-20"}, {"SUBSEMN", "Barbu Ion"}});
    addApplication(2, 2, {{"NR_DISP", "6"}, {"DATADISP", "2021-11-20"}, {"SUBSEMN", "Albu Ana"},
                          {"SUMAL", 0}, {"SUMAG", 0}, {"SUMAE", 0}, {"SUMAT", 0}});
    addApplication(3, 3, {{"NR_DISP", "6"}, {"DATADISP", "2021-11-20"}, {"SUBSEMN", "Cazan Dan"},
                          {"CUAJUT", ""}, {"CUANTUM", 0}});
    addApplication(4, 4, {{"NR_DISP", "8"}, {"STATUT", "RESPINS"}});  // outside every listing below
    addApplication(5, 5, {{"NR_DISP", "6"}, {"LUNACRT", kOtherMonth}});  // another month
    aid::BracketTable brackets;

    ListingOptions o;
    o.open = false;
    o.output = folders.path("disp.rtf");
    // Dispositions 5 to 6 of the month's approved applications: 1, 2 and 3.
    expectOneEntry(
        [&] {
            return listSeparateDispositions(db, w, settings, op, brackets, kMonth, DispositionKind::Stabilire,
                                            {5, 6, QDate(2021, 12, 1)}, o);
        },
        "Export Dispozitii APROBAT luna 11.2021: 3 cereri");
    // Disposition 6: Albu with the aid (annex 1), Cazan with supplements only (annex 2).
    o.output = folders.path("unica.xlsx");
    SingleInput in{"6", QDate(2021, 12, 1), "noiembrie 2021 - martie 2022", "15.12.2021", "Cluj"};
    expectOneEntry([&] { return listSingleDisposition(db, w, settings, op, kMonth, in, o); },
                   "Export Dispozitie unica nr. 6 luna 11.2021: 2 persoane");
    // Referats 1 to 4: the three approved applications (4 is rejected).
    expectOneEntry([&] { return listReferats(db, w, settings, op, kMonth, {1, 4}, false, folders.path("ref.rtf")); },
                   "Export Referate luna 11.2021: 3 cereri");
    // A form is filled once; reopening it writes nothing new and logs nothing.
    expectOneEntry([&] { return produceForm(db, w, settings, op, FormKind::Full, 1, QDate(2021, 11, 30), false); },
                   "Export Formular C1 luna 11.2021: 1 cereri");
    const QStringList before = entries();
    EXPECT_FALSE(produceForm(db, w, settings, op, FormKind::Full, 1, QDate(2021, 11, 30), false).isEmpty());
    EXPECT_EQ(entries(), before);
}

}  // namespace
