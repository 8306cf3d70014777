// A small register worked out by hand for the report tests: working month 12.2023, the
// period November-December 2023, brackets at their borders, single persons and families
// around Lim9/Lim10, one household in both months, suppliers with awkward names.
#pragma once

#include "core/Settings.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/TestFolders.h"

#include <QDir>
#include <QFile>

namespace focuvia::test {

// A month key is month + 12 * year - 1, so neighbouring months differ by 1 even across a year end:
// December 2023 gives 12 + 24276 - 1 = 24287 and January 2024 gives 1 + 24288 - 1 = 24288. Periods
// can therefore be compared and shifted as plain integers.
inline constexpr int kDec2023 = 12 + 12 * 2023 - 1;  // 24287
inline constexpr int kNov2023 = kDec2023 - 1;

// An aggregate filled by position, so the field order must match the rows below. Texts are
// pointers to literals, which lets a test copy a row and change single fields cheaply.
struct RegisterRow {
    qint64 nrcrt;
    int month;
    const char* name;
    const char* cnp;
    qint64 members;
    double venitm;
    const char* cuajut;
    double sumal, sumag, sumae, sumat, cuantum;
    qint64 luni;
    double total;
    const char* statut;
    const char* furne;
    const char* furng;
    const char* furnt;
    const char* nrdisp;
    const char* datadisp;
};

// The hand-worked register (see the expectations in the tests).
inline const std::vector<RegisterRow>& registerRows() {
    // Built once and handed out as const; a test that needs other data copies the vector first. In
    // each row total is cuantum * luni, as in 450 * 5 = 2250. Rows 1 and 6 are the same household
    // in December and November.
    static const std::vector<RegisterRow> rows = {
        // nrcrt month name cnp members venitm cuajut sumal sumag sumae sumat cuantum luni total statut furne furng furnt nrdisp datadisp
        {1, kDec2023, "ALBU ION", "1800101123456", 3, 320, "X", 0, 10, 0, 0, 450, 5, 2250, "APROBAT",
         "ELECTRICA FURNIZARE", "ENGIE/GAZ", "", "12", "2023-11-03"},
        {2, kDec2023, "BARBU ANA", "2700202123456", 1, 1300, "X", 0, 0, 30, 0, 50, 4, 200, "APROBAT",
         "ELECTRICA FURNIZARE", "", "", "13", "2023-11-04"},
        {3, kDec2023, "COSMA DAN", "1750303123456", 2, 1300, "", 20, 0, 0, 0, 50, 5, 250, "MODIFICAT", "", "", "",
         "14", "2023-11-05"},
        {4, kDec2023, "DINU RADU", "1650404123456", 2, 500, "X", 0, 10, 0, 10, 350, 5, 1750, "INCETAT",
         "ELECTRICA FURNIZARE", "ENGIE/GAZ", "TERMO", "15", "2023-11-06"},
        {5, kDec2023, "ENE MARIA", "2600505123456", 1, 1290, "X", 0, 0, 0, 0, 50, 3, 150, "APROBAT",
         "ELECTRICA FURNIZARE", "", "", "16", "2023-11-07"},
        {6, kNov2023, "ALBU ION", "1800101123456", 3, 320, "X", 0, 10, 0, 0, 450, 5, 2250, "APROBAT",
         "ELECTRICA FURNIZARE", "ENGIE/GAZ", "", "12", "2023-11-03"},
        {7, kDec2023, "FLOREA IOANA", "2900606123456", 2, 900, "", 0, 0, 0, 0, 0, 0, 0, "RESPINS", "", "", "", "", ""},
        {8, kDec2023, "GHEORGHE VASILE", "1550707123456", 4, 200, "X", 0, 0, 0, 0, 500, 2, 1000, "APROBAT",
         "E.ON/ENERGIE", "", "", "17", "2023-11-08"},
    };
    return rows;
}

// The tests look for these values in the finished reports: SIRUES, for example, comes back in a
// cell of Anexa 3 and in the name of the anpis XML file.
inline void writeInstitution(const Settings& s) {
    s.write("SETARI", "JUDET", "CLUJ");
    s.write("SETARI", "CODJUD", "12");
    s.write("SETARI", "PRIMARIA", "SAT NOU");
    s.write("SETARI", "TIPLOC", "0");
    s.write("SETARI", "SIRUES", "12345678");
    s.write("SETARI", "PRIMAR", "POPESCU PRIMAR");
    s.write("SETARI", "INTOCMIT", "IONESCU");
    s.write("SETARI", "CONTABIL", "");
    s.write("SETARI", "DIRECTOR", "");
}

// Appends one record per row. LOCALIT is a literal in the statement, so the 38 columns take 37
// bound values in column order. Codes are built from NRCRT (CLE1, POD1), TVENIT is venitm times
// members, and an empty datadisp is stored as NULL instead of an empty text.
inline void insertRegister(Database& db, const Workplace& w, const std::vector<RegisterRow>& rows) {
    const QString t = Database::table(w.table("Cereri"));
    for (const RegisterRow& r : rows) {
        db.exec("INSERT INTO " + t +
                    " (NRCRT, LUNACRT, SUBSEMN, CNP, LOCALIT, ADRESA, NR_MEMBRI, VENITM, TVENIT, CUAJUT, SUMAL, SUMAG, "
                    "SUMAE, SUMAT, CUANTUM, NR_LUNI, TOTAL, STATUT, FURNE, FURNG, FURNT, CODCLE, PODE, CODCLG, PODG, "
                    "CODCLT, NR_DISP, DATADISP, NR_CERE, DATACERE, CNPE, CNPG, CNPT, COPII14, COPII18, NRCAM, STCIV, "
                    "SITPROF) VALUES (?, ?, ?, ?, 'SAT NOU', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {r.nrcrt, r.month, r.name, r.cnp, QString("Str. Mare %1").arg(r.nrcrt), r.members, r.venitm,
                 r.venitm * double(r.members), r.cuajut, r.sumal, r.sumag, r.sumae, r.sumat, r.cuantum, r.luni,
                 r.total, r.statut, r.furne, r.furng, r.furnt, QString("CLE%1").arg(r.nrcrt),
                 QString("POD%1").arg(r.nrcrt), QString("CLG%1").arg(r.nrcrt), QString("PODG%1").arg(r.nrcrt),
                 QString("CLT%1").arg(r.nrcrt), r.nrdisp, *r.datadisp ? QVariant(QString(r.datadisp)) : QVariant(),
                 r.nrcrt + 100, "2023-11-01", r.cnp, r.cnp, r.cnp, qint64(r.members > 2 ? 1 : 0), qint64(0),
                 qint64(2), "C", "SALARIAT"});
    }
}

// A data folder with the tables, the institution settings and the shipped models.
struct AgencyFixture {
    // Declaration order matters: settings is initialised from folders, so folders must come first,
    // and it is also destroyed last, after db and settings.
    TestFolders folders;
    Database db;
    Settings settings{folders.workplace()};

    // Leaves the register empty, so that a test can change the rows before it inserts them.
    AgencyFixture() {
        const Workplace& w = folders.workplace();
        QDir().mkpath(w.dataFolder);
        QDir().mkpath(w.tempFolder);
        CreateMissingTables(db, w);
        writeInstitution(settings);
        // The models are copied into the data folder, where a test can delete one without touching
        // the source tree.
        for (const char* m : {"Stat.xlsx", "Anexa14.xlsx", "Anexa15.xlsx", "Anexa16.xlsx", "Anexa17.xlsx"})
            QFile::copy(QString(FOCUVIA_SOURCE_DIR) + "/resources/files/models/" + m, w.dataFile(m));
    }
    const Workplace& w() const { return folders.workplace(); }
    // Static, and read from the source tree, unlike the models, which the reports take from the
    // data folder.
    static QString templates() { return QString(FOCUVIA_SOURCE_DIR) + "/resources/files/templates"; }
};

}  // namespace focuvia::test
