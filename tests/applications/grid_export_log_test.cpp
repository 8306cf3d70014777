// The register's table export leaves one change-log entry: the format, the month shown,
// the rows written and the file; a failed write leaves none.
#include "applications/register/GridExport.h"
#include "storage/ChangeLog.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/TestFolders.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace focuvia;
using namespace focuvia::reg;
using focuvia::test::TestFolders;

namespace {

// Sorted by IDLOG, so the newest entry is the last one and two readings can be compared as lists.
QStringList entries(Database& db, const Workplace& w) {
    QStringList out;
    const ResultSet rs = db.query("SELECT ACTIUNE FROM " + Database::table(w.table("Log")) + " ORDER BY IDLOG");
    for (int r = 0; r < rs.rowCount(); ++r) out << rs.text(r, "ACTIUNE");
    return out;
}

TEST(GridExportLog, WrittenFileLeavesOneEntryAFailedOneNone) {
    TestFolders tf;
    const Workplace& w = tf.workplace();
    QDir().mkpath(w.dataFolder);
    Database db;
    CreateMissingTables(db, w);
    GridData g;
    g.titles = {"Nr", "Titular", "CNP"};
    g.bands = {"", "", ""};
    g.numeric = {true, false, false};
    // Each row has one cell per title. The row count is the 3 that the log text must show.
    g.rows = {{"1", "ALBU ION", "1800101123456"}, {"2", "BARBU ANA", "2700202123456"}, {"3", "ENE MARIA", "2600505123456"}};

    for (ExportFormat f : {ExportFormat::Csv, ExportFormat::Excel}) {
        const QString path = tf.path(QString("Cereri") + formatInfo(f).extension);
        // Read anew for each format, because the second round already finds the entry of the
        // first.
        const QStringList before = entries(db, w);
        QString error;
        ASSERT_TRUE(writeExport(db, w, "03.2024", f, g, path, &error)) << error.toStdString();
        const QStringList after = entries(db, w);
        // Must hold before last() is called, which needs a list that is not empty.
        ASSERT_EQ(after.size(), before.size() + 1);
        // The expected text is cut to the width of the log column, since the path of a test folder
        // can make it longer than the log keeps.
        EXPECT_EQ(after.last(), (QString("Export tabel registru (") + formatInfo(f).name +
                                 ") luna 03.2024: 3 cereri -> " + QDir::toNativeSeparators(path))
                                    .left(kLogActionWidth));
    }
    const QStringList before = entries(db, w);
    QString error;
    // The folders in this path are not created, so the file cannot be opened for writing.
    EXPECT_FALSE(writeExport(db, w, "03.2024", ExportFormat::Csv, g, tf.path("missing/folder/x.csv"), &error));
    EXPECT_EQ(entries(db, w), before);
}

}  // namespace
