// A data folder for the register's tests: the three tables, a working month, a scripted
// operator, and small helpers that store applications and members directly.
#pragma once

#include "applications/fields/Cnp.h"
#include "applications/register/ApplicationStore.h"
#include "applications/register/RegisterEnv.h"
#include "core/Helpers.h"
#include "storage/Tables.h"
#include "storage/sql/Database.h"
#include "support/FakeOperator.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace focuvia::test {

// A valid CNP from its first twelve digits.
inline QString cnp12(const QString& first12) {
    // The control digit is computed from the other twelve, so a test can pick any birth date and
    // serial and still hold a code that passes the control-digit check.
    return first12 + QString::number(fields::cnpControlDigit(first12));
}

// Member order matters: settings is built from folders, and env takes db, settings and op, so each
// must be declared before its user. The lambda in env captures this, so a copied RegisterData
// would still read the month of the original.
struct RegisterData {
    TestFolders folders;
    Database db;
    Settings settings{folders.workplace()};
    FakeOperator op;
    // Read again at each call of the lambda in env, so a test that assigns it changes the working
    // month at once, while LUNA_LUCRU keeps the value written by the constructor.
    QString month = "11.2023";
    reg::RegisterEnv env{db, folders.workplace(), settings, op, [this] { return month; }};

    RegisterData() {
        CreateMissingTables(db, folders.workplace());
        settings.write("VARIABILE", "LUNA_LUCRU", month);
    }
    const Workplace& w() const { return folders.workplace(); }
    int key() const { return MonthKey(month); }

    // Stores an application of the given month and returns it.
    reg::Application store(qint64 nrcrt, int monthKey, const QString& name, const QString& code, qint64 nrCere,
                           const QString& statut = "APROBAT", qint64 nrLuni = 5, double cuantum = 500) {
        // Writes only the Cereri row; a household needs separate calls of member(). The box CUAJUT
        // is set whatever the status, so a RESPINS application has it too.
        reg::Application a;
        a.nrcrt = nrcrt;
        a.lunacrt = monthKey;
        a.lunadec = monthKey;
        a.subsemn = name;
        a.cnp = code;
        a.localit = "BACAU";
        a.adresa = "STR. MARE NR. 1";
        a.nrMembri = 2;
        a.tvenit = 600;
        a.venitm = 300;
        a.cuajut = "X";
        a.tite = name;
        a.cnpe = code;
        a.furne = "ENEL ENERGIE";
        // Built from the key, so two stored applications never share a client code by accident:
        // key 5 gives CL5.
        a.codcle = "CL" + QString::number(nrcrt);
        a.pode = "POD" + QString::number(nrcrt);
        a.cuantum = cuantum;
        a.nrLuni = nrLuni;
        a.total = double(nrLuni) * cuantum;
        a.nrCere = nrCere;
        a.dataCere = QDate(2023, 8, 15);
        a.statut = statut;
        a.stciv = "C";
        a.sitscol = "M";
        insertApplication(db, w(), a);
        return a;
    }
    void member(qint64 nrom, qint64 nrcrt, const QString& name, const QString& code, double venit,
                const QString& calitate = "beneficiar") {
        db.exec("INSERT INTO " + Database::table(w().table("Oameni")) +
                    " (NROM, NRCRT, TITULAR, CNP, VENIT, CALITATE) VALUES (?,?,?,?,?,?)",
                {nrom, nrcrt, name, code, venit, calitate});
    }
    // The order text goes into the SQL as it stands; sorting by a key column lets tests address
    // rows by number.
    ResultSet all(const QString& table, const QString& order) {
        return db.query("SELECT * FROM " + Database::table(w().table(table)) + " ORDER BY " + order);
    }
    QStringList logTexts() {
        // Sorted by IDLOG, so back() is the entry with the highest number.
        QStringList out;
        const ResultSet rs = db.query("SELECT ACTIUNE FROM " + Database::table(w().table("Log")) + " ORDER BY IDLOG");
        for (int r = 0; r < rs.rowCount(); ++r) out << rs.text(r, "ACTIUNE");
        return out;
    }
};

}  // namespace focuvia::test
