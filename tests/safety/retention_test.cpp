// Retention of automatic backups: only archives the save at closing recorded are ever
// deleted, and the rule keeps the last N and the last one of each of the last M months.
#include "core/Settings.h"
#include "safety/backup/Backup.h"
#include "safety/backup/Retention.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace focuvia;
using backup::RetentionRule;

namespace {

QString dated(const QDate& d, int n = 0) { return d.toString("ddMMyyyy") + "_" + QString::number(n) + ".VX3"; }

// 100 automatic backups, one every third day from 1 January 2025 (the last on 25 October
// 2025); today is 1 November 2025.
QStringList hundredBackups() {
    QStringList names;
    for (int i = 0; i < 100; ++i) names << dated(QDate(2025, 1, 1).addDays(3 * i));
    return names;
}

TEST(Retention, KeepsTheLastNAndTheLastOfEachOfTheLastMMonths) {
    const QStringList all = hundredBackups();
    const QDate today(2025, 11, 1);
    struct Case {
        int last, months;
        QStringList kept;
    };
    const QStringList lastFive{dated(QDate(2025, 10, 13)), dated(QDate(2025, 10, 16)), dated(QDate(2025, 10, 19)),
                               dated(QDate(2025, 10, 22)), dated(QDate(2025, 10, 25))};
    const Case cases[] = {
        // the last 5, and the last of each month from June to November (none in November)
        {5, 6, QStringList{dated(QDate(2025, 6, 30)), dated(QDate(2025, 7, 30)), dated(QDate(2025, 8, 29)),
                           dated(QDate(2025, 9, 28))} + lastFive},
        // the months reach back past the first backup: one per month from January
        {1, 24, {dated(QDate(2025, 1, 31)), dated(QDate(2025, 2, 27)), dated(QDate(2025, 3, 29)),
                 dated(QDate(2025, 4, 28)), dated(QDate(2025, 5, 31)), dated(QDate(2025, 6, 30)),
                 dated(QDate(2025, 7, 30)), dated(QDate(2025, 8, 29)), dated(QDate(2025, 9, 28)),
                 dated(QDate(2025, 10, 25))}},
        {100, 1, all},
    };
    for (const Case& c : cases) {
        RetentionRule rule{true, c.last, c.months};
        QStringList kept = all;
        for (const QString& gone : backup::archivesToRemove(all, rule, today)) kept.removeAll(gone);
        EXPECT_EQ(kept, c.kept) << c.last << " / " << c.months;
    }
    // Off: nothing goes. Names without a date are never chosen.
    EXPECT_TRUE(backup::archivesToRemove(all, RetentionRule{}, today).isEmpty());
    EXPECT_TRUE(backup::archivesToRemove({"Salvare.VX3", "x_1.VX3"}, RetentionRule{true, 1, 1}, today).isEmpty());
    // Two on one day: the later number is the later backup.
    EXPECT_EQ(backup::archivesToRemove({dated(today, 1), dated(today, 0)}, RetentionRule{true, 1, 1}, today),
              QStringList{dated(today, 0)});
}

TEST(Retention, DeletesOnlyRecordedArchivesAndTakesThemOffTheList) {
    test::TestFolders tf;
    const QString folder = tf.path("Salvari_Date");
    QDir().mkpath(folder);
    const QStringList all = hundredBackups();
    for (const QString& n : all) {
        ASSERT_TRUE(test::writeFile(folder + "/" + n, "VX3"));
        ASSERT_TRUE(backup::noteAutomaticArchive(folder, folder + "/" + n));
    }
    // Saved on demand into the same folder, one of them with a dated name.
    const QStringList manual{"Salvare_primarie.VX3", "inainte_de_import.VX3", dated(QDate(2025, 1, 4), 7),
                             "copie.VX3", "note.txt"};
    for (const QString& n : manual) ASSERT_TRUE(test::writeFile(folder + "/" + n, "manual"));
    // A name on the list that points outside the folder is ignored.
    QFile list(folder + "/automate.lst");
    ASSERT_TRUE(list.open(QIODevice::Append));
    list.write("../Data/Cereri.dbf\r\n");
    list.close();
    ASSERT_TRUE(test::writeFile(tf.path("Data/Cereri.dbf"), "tabela"));

    const QStringList deleted = backup::applyRetention(folder, RetentionRule{true, 5, 6}, QDate(2025, 11, 1));
    EXPECT_EQ(deleted.size(), 91);
    QStringList left = QDir(folder).entryList({"*.VX3", "*.txt"}, QDir::Files, QDir::Name);
    QStringList expected = manual;
    expected << dated(QDate(2025, 6, 30)) << dated(QDate(2025, 7, 30)) << dated(QDate(2025, 8, 29))
             << dated(QDate(2025, 9, 28)) << dated(QDate(2025, 10, 13)) << dated(QDate(2025, 10, 16))
             << dated(QDate(2025, 10, 19)) << dated(QDate(2025, 10, 22)) << dated(QDate(2025, 10, 25));
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(backup::automaticArchives(folder).size(), 9);
    EXPECT_TRUE(QFile::exists(tf.path("Data/Cereri.dbf")));
}

TEST(Retention, TheSaveAtClosingAppliesTheOfficesRuleAndLogsWhatWent) {
    test::TestFolders tf;
    Workplace w = tf.workplace();
    Database db;
    CreateMissingTables(db, w);
    const Settings settings(w);
    const QString folder = tf.path("Salvari_Date");
    QDir().mkpath(folder);
    const QDate today(2025, 12, 1);
    for (int i = 1; i <= 3; ++i) {
        const QString n = dated(today.addDays(-i));
        ASSERT_TRUE(test::writeFile(folder + "/" + n, "VX3"));
        backup::noteAutomaticArchive(folder, folder + "/" + n);
    }
    test::FakeOperator op;
    // Off by default: everything stays.
    op.answers = {ResultNu};
    ASSERT_TRUE(backup::SaveAtClosing(w, op, backup::ClosingSave::AutomaticFolder, folder, {}, today));
    EXPECT_EQ(QDir(folder).entryList({"*.VX3"}, QDir::Files).size(), 4);

    ASSERT_TRUE(backup::writeRetention(settings, RetentionRule{true, 2, 1}));
    EXPECT_TRUE(backup::readRetention(settings).on);
    op.answers = {ResultNu};
    ASSERT_TRUE(backup::SaveAtClosing(w, op, backup::ClosingSave::AutomaticFolder, folder, {}, today));
    EXPECT_EQ(QDir(folder).entryList({"*.VX3"}, QDir::Files, QDir::Name),
              (QStringList{dated(today, 0), dated(today, 1)}));
    db.reset();
    const ResultSet log = db.query("SELECT ACTIUNE FROM " + Database::table(w.dataFolder + "/LOG.DBF") + " ORDER BY IDLOG");
    QStringList texts;
    for (int r = 0; r < log.rowCount(); ++r) texts << log.text(r, "ACTIUNE");
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(texts.contains("Stergere salvare automata veche: " + dated(today.addDays(-i)))) << i;
}

TEST(Retention, SettingsThatAreNotCountsReadAsTheDefaults) {
    test::TestFolders tf;
    const Settings s(tf.workplace());
    for (const char* bad : {"", "abc", "-5", "0", "99999999999", "12.5"}) {
        s.write("PASTRARE", "ULTIMELE", bad);
        s.write("PASTRARE", "LUNI", bad);
        EXPECT_EQ(backup::readRetention(s).keepLast, 60) << bad;
        EXPECT_EQ(backup::readRetention(s).keepMonths, 24) << bad;
    }
    s.write("PASTRARE", "ACTIVA", "da");
    EXPECT_TRUE(backup::readRetention(s).on);
}

}  // namespace
