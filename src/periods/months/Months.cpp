// The working month, the month list and the month window's operations.
#include "periods/months/Months.h"

#include "applications/seal/Seal.h"
#include "core/Helpers.h"
#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Workplace.h"
#include "storage/sql/Database.h"

#include <QFile>
#include <QSaveFile>

namespace focuvia::months {

// Gives an empty list when the file is missing or cannot be opened, so callers do not learn which
// it was. Splitting on LF leaves a CR at the end of each line; trimmed() takes it off, and the
// empty piece after the final CR LF is skipped.
QStringList readMonthList(const Workplace& w) {
    QFile f(w.dataFile(kMonthListFile));
    QStringList list;
    if (!f.open(QIODevice::ReadOnly)) return list;
    const QByteArray bytes = f.readAll();
    for (const QByteArray& line : bytes.split('\n')) {
        const QString t = QString::fromLatin1(line).trimmed();
        if (!t.isEmpty()) list << t;
    }
    return list;
}

bool writeMonthList(const Workplace& w, const QStringList& list) {
    const QString path = w.dataFile(kMonthListFile);
    // With nothing to list, success means that no file remains: one that was never there counts as
    // success, one that cannot be removed as failure.
    if (list.isEmpty()) return !QFile::exists(path) || QFile::remove(path);
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a
    // failure before that leaves the old list as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray bytes;
    for (const QString& m : list) bytes += m.toLatin1() + "\r\n";
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QString workingMonth(const Settings& s) { return s.read("VARIABILE", "LUNA_LUCRU"); }

bool setWorkingMonth(const Settings& s, const QString& month) { return s.write("VARIABILE", "LUNA_LUCRU", month); }

// Month 3 with "2025" gives "03.2025". With a current year of 2024 that is still accepted, while
// "2026", "2005" and text that is not a number give nullopt.
std::optional<QString> newMonthText(int month, const QString& yearText, int currentYear) {
    if (month < 1 || month > 12) return std::nullopt;
    bool ok = false;
    const int year = yearText.trimmed().toInt(&ok);
    if (!ok || year < 2006 || year > currentYear + 1) return std::nullopt;
    return QString::number(month).rightJustified(2, '0') + '.' + yearText;
}

// The members are found through the NRCRT of the month's applications, so those rows must still
// exist when the first statement runs. In the other order the subquery would find nothing and the
// members would stay behind.
int deleteMonthData(Database& db, const Workplace& w, int monthKey) {
    const QString cereri = Database::table(w.table("Cereri"));
    const QString oameni = Database::table(w.table("Oameni"));
    db.exec(QStringList{"DELETE FROM " + oameni, "WHERE NRCRT IN", "(SELECT NRCRT FROM " + cereri,
                        "WHERE LUNACRT=?)"},
            {monthKey});
    return db.exec(QStringList{"DELETE FROM " + cereri, "WHERE LUNACRT=?"}, {monthKey});
}

MonthWindowModel::MonthWindowModel(const Workplace& w, const Settings& s, Database& db, Operator& op)
    : w_(w), s_(s), db_(db), op_(op) {}

void MonthWindowModel::open() {
    list_ = readMonthList(w_);
    working_ = workingMonth(s_);
    // indexOf gives -1 when the working month is empty or not listed, which is the "none" value of
    // selected_.
    selected_ = int(list_.indexOf(working_));
}

// select() stores its index unchecked, so the range is checked here; an index outside the list
// reads as no month.
QString MonthWindowModel::selectedMonth() const {
    return selected_ >= 0 && selected_ < list_.size() ? list_.at(selected_) : QString();
}

void MonthWindowModel::makeWorking(const QString& month) {
    if (!setWorkingMonth(s_, month))
        op_.message(kMonthWindowTitle, "\rNu pot scrie luna de lucru in " + w_.sharedSettingsPath() + " !", BtnOK,
                    KindError);
    working_ = month;
    // The callback is optional, and calling an empty std::function would throw.
    if (onWorkingMonth) onWorkingMonth(month);
}

bool MonthWindowModel::addMonth(const QString& monthText, QObject* listField) {
    if (monthText.isEmpty()) return false;
    if (list_.contains(monthText)) {
        op_.problemHint("Luna aleasa exista deja!", listField);
        return false;
    }
    list_.prepend(monthText);
    selected_ = 0;
    makeWorking(monthText);
    return true;
}

// Every refusal returns before list_ is touched: an empty list, no selection, a No to either
// question, a seal that does not allow the change, or a storage error.
bool MonthWindowModel::deleteSelected(QObject* deleteButton) {
    if (list_.isEmpty()) {
        op_.problemHint("Nu mai aveti ce sterge!", deleteButton);
        return false;
    }
    const QString month = selectedMonth();
    if (month.isEmpty()) return false;
    const QString title = "Stergere luna";
    if (op_.message(title, "Doriti sa sterg luna " + month + "\rcu toate cererile aferente?", BtnDa | BtnNu,
                    KindWarning) != ResultDa)
        return false;
    if (op_.message(title, "Daca aveti cereri pe luna aceasta,\rLE STERG DE TOT DE TOT !!!\rStergem totusi ?",
                    BtnDa | BtnNu, KindWarning) != ResultDa)
        return false;
    // The rows go first: when the storage refuses, the month stays listed and can be
    // deleted again.
    const int key = MonthKey(month);
    // With key 0 there are no rows to look for, and only the list entry goes.
    if (key != 0) {
        try {
            // A sealed month asks the administrator password; its deletion is logged
            // application by application and the seal goes with the rows.
            seal::SealGate gate(w_, s_, op_);
            // The change is opened before the rows are deleted and finished after. When the
            // deletion throws, finish() is skipped and the month stays in the list.
            seal::SealedChange change(db_, w_, s_, gate, key, title);
            if (!change.allowed()) return false;
            deleteMonthData(db_, w_, key);
            change.finish();
        } catch (const StorageError& e) {
            op_.message(title, e.message(), BtnOK, KindError);
            return false;
        }
    }
    list_.removeAt(selected_);
    writeListOrSay();
    // The next month at the top takes over: deleting "03.2025" from "03.2025", "02.2025" makes
    // "02.2025" the working month. When the list is now empty, selectedMonth() gives an empty text
    // and the working month is cleared.
    selected_ = list_.isEmpty() ? -1 : 0;
    makeWorking(selectedMonth());
    return true;
}

bool MonthWindowModel::writeListOrSay() {
    if (writeMonthList(w_, list_)) return true;
    op_.message(kMonthWindowTitle, "\rNu pot scrie lista lunilor in " + w_.dataFile(kMonthListFile) + " !", BtnOK,
                KindError);
    return false;
}

bool MonthWindowModel::saveAndClose() {
    // The list is written first, so a failure here leaves the stored working month unchanged.
    if (!writeListOrSay()) return false;
    makeWorking(selectedMonth());
    return true;
}

QList<PickerEntry> pickerEntries(const QStringList& list, const QString& workingMonth, bool withImports) {
    QList<PickerEntry> out;
    for (const QString& m : list)
        if (m != workingMonth) out.append({m, MonthKey(m)});
    // The import keys cannot meet the key of a month accepted by newMonthText: the earliest,
    // January 2006, is 2006 x 12 = 24072.
    if (withImports) {
        out.append({QStringLiteral("Import VMG"), kImportVmgKey});
        out.append({QStringLiteral("Import ASF"), kImportAsfKey});
    }
    return out;
}

QStringList heatingSeasonMonths() { return {"Noiembrie", "Decembrie", "Ianuarie", "Februarie", "Martie"}; }

QStringList allMonthNames() {
    return {"Ianuarie", "Februarie", "Martie",     "Aprilie",   "Mai",      "Iunie",
            "Iulie",    "August",    "Septembrie", "Octombrie", "Noiembrie", "Decembrie"};
}

// The index counts in the list that was shown: 2 is "01" (Ianuarie) in the season list but "03"
// (Martie) among all months. An index outside the list, such as -1, gives an empty text.
QString paymentMonthNumber(int index, bool allMonths) {
    // Must keep the order of heatingSeasonMonths(), since the two are matched by position only.
    static const char* season[] = {"11", "12", "01", "02", "03"};
    if (allMonths) return index >= 0 && index < 12 ? QString::number(index + 1).rightJustified(2, '0') : QString();
    return index >= 0 && index < 5 ? QString(season[index]) : QString();
}

bool paymentYearAllowed(int year, int currentYear) { return year >= 2010 && year <= currentYear; }

}  // namespace focuvia::months
