// The journals of the soak workstations (focuvia-tool soak) and the check of a data folder
// against them: every application, member, change-log entry and counter value the
// workstations finished is there exactly once, nothing they deleted is left, and the only
// uncertain operation of a killed workstation is its last one.
#pragma once

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include "core/Workplace.h"
#include "storage/sql/Database.h"
#include "support/Programs.h"

namespace focuvia::test {

struct SoakApplication {
    qint64 nrCere = 0;
    int members = 0;
    int income = 0;
    int changes = 0;
    bool alive = true;
    // Left uncertain by a workstation killed in a change or a deletion of it.
    bool incomeUncertain = false, maybeDeleted = false;
    int uncertainChanges = 0;
};

struct SoakJournal {
    QMap<qint64, SoakApplication> apps;  // by NRCRT
    QList<qint64> counters;
    int uncertainAdds = 0, uncertainCounters = 0;

    static SoakJournal read(const QString& path) {
        SoakJournal j;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return j;
        QString pending;
        qint64 subject = 0;
        // An operation begun and never finished: its workstation was killed in it.
        auto unresolved = [&] {
            if (pending == "A") ++j.uncertainAdds;
            else if (pending == "K") ++j.uncertainCounters;
            else if (pending == "C") {
                j.apps[subject].incomeUncertain = true;
                ++j.apps[subject].uncertainChanges;
            } else if (pending == "D") j.apps[subject].maybeDeleted = true;
            pending.clear();
        };
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QStringList w = QString::fromUtf8(raw).split(' ', Qt::SkipEmptyParts);
            if (w.isEmpty()) continue;
            if (w[0] == "?") {
                unresolved();
                pending = w.value(1);
                subject = w.value(2).toLongLong();
                continue;
            }
            pending.clear();
            if (w[0] == "A") j.apps[w[1].toLongLong()] = {w[2].toLongLong(), w[3].toInt(), w[4].toInt(), 0, true};
            else if (w[0] == "C") {
                SoakApplication& a = j.apps[w[1].toLongLong()];
                a.income = w[2].toInt();
                a.incomeUncertain = false;
                ++a.changes;
            } else if (w[0] == "D") j.apps[w[1].toLongLong()].alive = false;
            else if (w[0] == "K") j.counters << w[1].toLongLong();
        }
        unresolved();
        return j;
    }
};

inline int countOf(const QStringList& list, const QString& prefix) {
    int n = 0;
    for (const QString& s : list) n += s.startsWith(prefix);
    return n;
}

// Checks the data folder against the journals; an unfinished operation may or may not
// have reached the tables (its workstation was killed in it).
inline void expectFolderMatches(const QString& dataFolder, const std::vector<SoakJournal>& journals) {
    const Workplace w = workplaceForDataFolder(dataFolder);
    Database db;
    const ResultSet cereri = db.query("SELECT NRCRT, NR_CERE, TVENIT FROM " + Database::table(w.table("Cereri")) +
                                      " WHERE SUBSEMN LIKE 'POST%'");
    const ResultSet oameni = db.query("SELECT NROM, NRCRT FROM " + Database::table(w.table("Oameni")));
    QStringList log;
    const ResultSet logRows = db.query("SELECT ACTIUNE FROM " + Database::table(w.table("LOG")));
    for (const QVariantList& r : logRows.rows()) log << r.at(0).toString();

    QMap<qint64, int> rowsOf;        // NRCRT -> rows in Cereri
    QMap<qint64, double> incomeOf;   // NRCRT -> TVENIT
    QMap<qint64, qint64> nrCereOf;
    for (const QVariantList& r : cereri.rows()) {
        ++rowsOf[r.at(0).toLongLong()];
        nrCereOf[r.at(0).toLongLong()] = r.at(1).toLongLong();
        incomeOf[r.at(0).toLongLong()] = r.at(2).toDouble();
    }
    QMap<qint64, int> membersOf;
    QSet<qint64> nroms;
    for (const QVariantList& r : oameni.rows()) {
        EXPECT_FALSE(nroms.contains(r.at(0).toLongLong())) << "member identifier twice: " << r.at(0).toLongLong();
        nroms.insert(r.at(0).toLongLong());
        ++membersOf[r.at(1).toLongLong()];
    }
    QSet<qint64> expected, counters;
    for (const SoakJournal& j : journals) {
        for (auto it = j.apps.begin(); it != j.apps.end(); ++it) {
            const qint64 id = it.key();
            const SoakApplication& a = it.value();
            const QString added = "Adaugare Cerere " + QString::number(a.nrCere) + " - ";
            EXPECT_EQ(countOf(log, added), 1) << added.toStdString();
            const int changeLogs = countOf(log, "Modificare Cerere " + QString::number(a.nrCere) + " - ");
            EXPECT_GE(changeLogs, a.changes) << "changes of " << id;
            EXPECT_LE(changeLogs, a.changes + a.uncertainChanges) << "changes of " << id;
            if (!a.alive) {
                EXPECT_EQ(rowsOf.value(id), 0) << "deleted application " << id << " is back";
                EXPECT_EQ(membersOf.value(id), 0) << "members of deleted application " << id << " are left";
                EXPECT_EQ(countOf(log, "Stergere Cerere " + QString::number(a.nrCere) + "/"), 1);
                continue;
            }
            expected.insert(id);
            if (a.maybeDeleted && rowsOf.value(id) == 0) continue;  // the deletion went through (members may lag)
            EXPECT_EQ(rowsOf.value(id), 1) << "application " << id << " lost or doubled";
            EXPECT_EQ(nrCereOf.value(id), a.nrCere);
            EXPECT_EQ(membersOf.value(id), a.members) << "members of " << id;
            if (!a.incomeUncertain) EXPECT_EQ(incomeOf.value(id), double(a.income)) << "income of " << id;
        }
        for (qint64 k : j.counters) {
            EXPECT_FALSE(counters.contains(k)) << "counter value taken twice: " << k;
            counters.insert(k);
        }
    }
    // No row nobody finished writing, besides the pending additions.
    int pendingAdds = 0;
    for (const SoakJournal& j : journals) pendingAdds += j.uncertainAdds;
    int unexpected = 0;
    for (auto it = rowsOf.begin(); it != rowsOf.end(); ++it)
        if (!expected.contains(it.key())) ++unexpected;
    EXPECT_LE(unexpected, pendingAdds);
}

// focuvia-tool check on the folder: exit code and output.
inline std::pair<int, QString> runCheck(const QString& dataFolder) {
    QProcess p;
    p.start(toolPath(), {"check", dataFolder});
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

}  // namespace focuvia::test
