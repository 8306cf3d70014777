// A data folder for the document tests: the tables, the institution's settings, the
// shipped models copied from the source tree, and helpers to add applications and
// members.
#pragma once

#include "core/Settings.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace focuvia::test {

// Gives each test its own folders, database tables, institution settings and copies of shipped
// models, so that documents can be produced from known values. SetUp makes the folders first and
// fills them afterwards. Tests then add applications and members through the helpers and override
// just the fields that matter to them.
inline constexpr int kMonth = 11 + 12 * 2021 - 1;  // 11.2021
// A month is one running number, month + 12 * year - 1: 11.2021 is 24262 and 12.2021 is 24263, so
// neighbouring months differ by 1 even across a year's end.
inline constexpr int kOtherMonth = 12 + 12 * 2021 - 1;

inline QString shippedModel(const QString& name) {
    return QStringLiteral(FOCUVIA_SOURCE_DIR) + "/resources/files/models/" + name;
}

class DocsFixture : public ::testing::Test {
protected:
    TestFolders folders;
    // Refers to an object inside folders, and settings is built from it. Members are initialised
    // in the order they are declared, so folders has to stay above both.
    Workplace& w = folders.workplace();
    Database db;
    Settings settings{w};
    FakeOperator op;

    void SetUp() override {
        QDir().mkpath(w.dataFolder);
        QDir().mkpath(w.tempFolder);
        CreateMissingTables(db, w);
        const std::pair<const char*, const char*> inst[] = {
            {"JUDET", "CLUJ"}, {"PRIMARIA", "FLORESTI"}, {"TIPLOC", "0"}, {"PRIMAR", "Pop Vasile"},
            {"VICEPRIMAR", "Rus Ana"}, {"CONTABIL", "Mic Ion"}, {"INTOCMIT", "Lung Maria"},
            {"DIRECTOR", "Sas Dan"}, {"SIRUES", "4305857"}, {"CODJUD", "12"}};
        for (const auto& [k, v] : inst) settings.write("SETARI", k, v);
        for (const char* m : {"Stabilire.rtf", "Modificare.rtf", "Incetare.rtf", "Respingere.rtf", "Referat.rtf",
                              "ModCerere.rtf", "ModCerereS.rtf", "ModelAncheta2.rtf", "StabilireU.xlsx"})
            QFile::copy(shippedModel(m), w.dataFile(m));
    }

    // An application of the working month with sensible values; fields overrides them.
    qint64 addApplication(qint64 nrcrt, qint64 nrCere, const QVariantMap& fields = {}) {
        // The defaults agree with each other: 900.5 for 3 members is 300.1667 each, and 200 for 5
        // months is 1000. An override changes its own field only, so CUANTUM 400 leaves TOTAL at
        // 1000.
        QVariantMap v{{"NRCRT", nrcrt}, {"LUNADEC", kMonth}, {"LUNACRT", kMonth},
                      {"SUBSEMN", QString("Popescu Ion %1").arg(nrCere)}, {"CNP", "1800101120015"},
                      {"LOCALIT", "Floresti"}, {"ADRESA", "Str. Mare nr. 1"}, {"NR_MEMBRI", 3},
                      {"TVENIT", 900.5}, {"VENITM", 300.1667}, {"CUAJUT", "X"}, {"SUMAL", 0}, {"SUMAG", 10},
                      {"SUMAE", 30}, {"SUMAT", 0}, {"FURNG", "Engie"}, {"CODCLG", "G1"}, {"PODG", "PG1"},
                      {"FURNE", "Electrica"}, {"CODCLE", "E1"}, {"PODE", "PE1"}, {"CUANTUM", 200},
                      {"NR_LUNI", 5}, {"TOTAL", 1000}, {"NR_DISP", ""}, {"NR_CERE", nrCere},
                      {"DATACERE", "2021-11-05"}, {"STATUT", "APROBAT"}, {"CUMODIF", ""}, {"COPII14", 1},
                      {"COPII18", 0}};
        // A key missing from the defaults, such as MOTIVR, is added as a further column, so each
        // key must name a column of the table.
        for (auto it = fields.begin(); it != fields.end(); ++it) v[it.key()] = it.value();
        QStringList cols, marks;
        QVariantList params;
        for (auto it = v.begin(); it != v.end(); ++it) {
            cols << it.key();
            marks << "?";
            params << it.value();
        }
        db.exec("INSERT INTO " + Database::table(w.table("Cereri")) + " (" + cols.join(", ") + ") VALUES (" +
                    marks.join(", ") + ")",
                params);
        return nrcrt;
    }

    void addMember(qint64 nrom, qint64 nrcrt, const QString& name, const QString& cnp, double venit,
                   const QString& calitate) {
        db.exec("INSERT INTO " + Database::table(w.table("Oameni")) +
                    " (NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE) VALUES (?, ?, ?, ?, ?, ?)",
                {nrom, nrcrt, name, cnp, venit, calitate});
    }

    // The column name becomes part of the SQL text, since a bound parameter can stand only for a
    // value.
    QString column(qint64 nrcrt, const QString& col) {
        return db.scalar("SELECT " + col + " FROM " + Database::table(w.table("Cereri")) + " WHERE NRCRT=?",
                         {nrcrt})
            .toString();
    }
};

}  // namespace focuvia::test
