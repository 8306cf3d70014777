// The working month and the month list.
//
// A month is shown as "MM.yyyy" and stored in Cereri.LUNACRT / LUNADEC as its key
// (year x 12 + month - 1); the keys 1 and 2 hold the households imported from the VMG and
// ASF backups. The working month is the text in the shared settings file, section
// VARIABILE, key LUNA_LUCRU, shared by every workstation of the data folder. The month
// list is "Luni.lst" in the data folder, one month text a line, CR LF, newest first;
// an empty list is no file.
#pragma once

#include <QString>
#include <QStringList>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

namespace focuvia {
class Database;
class Operator;
class Settings;
struct Workplace;
}  // namespace focuvia

namespace focuvia::months {

inline constexpr int kImportVmgKey = 1;
inline constexpr int kImportAsfKey = 2;
inline constexpr const char* kMonthListFile = "Luni.lst";
inline constexpr const char* kMonthWindowTitle = "Perioada in lucru";

// The list of "Luni.lst" (a missing file is an empty list); blank lines are skipped.
QStringList readMonthList(const Workplace& w);
// Writes the list whole (replacing the file in one step), or deletes the file when the
// list is empty. false on failure.
bool writeMonthList(const Workplace& w, const QStringList& list);

QString workingMonth(const Settings& s);                       // VARIABILE/LUNA_LUCRU
bool setWorkingMonth(const Settings& s, const QString& month);  // "" for no working month

// The add-month dialog's check: month 1..12 and a year text; the year must lie in
// 2006 .. currentYear + 1. The result is the month text ("MM." + the year as typed), or
// nullopt (then the dialog shows kBadYearHint at the year).
std::optional<QString> newMonthText(int month, const QString& yearText, int currentYear);
inline constexpr const char* kBadYearHint = "Anul este scris gresit!";

// Deletes the members of the month's applications, then the applications (two
// statements, members first). Returns the number of applications deleted.
int deleteMonthData(Database& db, const Workplace& w, int monthKey);

// The month window's state and buttons, without the window. open() loads the list and
// selects the working month; each operation reports through the Operator with the
// window's texts and tells the caller the new working month through onWorkingMonth.
class MonthWindowModel {
public:
    MonthWindowModel(const Workplace& w, const Settings& s, Database& db, Operator& op);

    void open();
    const QStringList& list() const { return list_; }
    int selected() const { return selected_; }  // -1: none
    void select(int index) { selected_ = index; }
    QString selectedMonth() const;
    // The working month as it stands after the last operation.
    const QString& currentWorkingMonth() const { return working_; }

    // "&Adauga luna" with the dialog's month text: "Luna aleasa exista deja!" at the list
    // when listed (false), else it goes to the top, is selected and becomes the working
    // month (the list file is not written yet).
    bool addMonth(const QString& monthText, QObject* listField = nullptr);
    // "&Sterge luna": "Nu mai aveti ce sterge!" with an empty list; two questions (Da to
    // both); then the list without the month is written, its first month becomes the
    // working month, and the month's members and applications are deleted.
    bool deleteSelected(QObject* deleteButton = nullptr);
    // "&Memoreaza si inchide": writes the list and makes the selection the working month.
    // A list that cannot be written is said ("Nu pot scrie lista lunilor in ...") and the
    // result is false (the window stays open); so is a working month that cannot be stored.
    bool saveAndClose();

    std::function<void(const QString&)> onWorkingMonth;

private:
    void makeWorking(const QString& month);
    bool writeListOrSay();

    const Workplace& w_;
    const Settings& s_;
    Database& db_;
    Operator& op_;
    QStringList list_;
    int selected_ = -1;
    QString working_;
};

// One entry of the month picker.
struct PickerEntry {
    QString text;  // the month text, or "Import VMG" / "Import ASF"
    int key = 0;   // the month key (1 and 2 for the imports)
};
// The picker's entries: the list without the working month, then, when withImports,
// "Import VMG" (key 1) and "Import ASF" (key 2).
QList<PickerEntry> pickerEntries(const QStringList& list, const QString& workingMonth, bool withImports);

// The payment-month chooser's lists and result.
QStringList heatingSeasonMonths();  // "Noiembrie" .. "Martie"
QStringList allMonthNames();        // "Ianuarie" .. "Decembrie"
// The two-digit month number of the entry at index ("11" for Noiembrie in the season list).
QString paymentMonthNumber(int index, bool allMonths);
// The year rule of "Am ales": 2010 <= year <= currentYear.
bool paymentYearAllowed(int year, int currentYear);
inline constexpr const char* kBadPaymentYearHint = "An incorect!";

}  // namespace focuvia::months
