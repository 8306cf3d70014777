// The month picker ("Perioada", heading "Alegeti luna") and the payment-month chooser
// ("Alegeti luna", label "Plati pentru luna").
#pragma once

#include "periods/months/Months.h"
#include "ui/AppContext.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QPushButton;

namespace focuvia {
class NumericF;

// The month chosen in the picker.
struct PickedMonth {
    int key = 0;   // month key; 1 "Import VMG", 2 "Import ASF"
    QString text;  // the entry's text
};

// Shows the picker over ctx.mainWindow with the caller's caption: the months of
// "Luni.lst" without the working month (first selected), and, when withImports, the
// entries "Import VMG" and "Import ASF". nullopt when the operator gave up.
std::optional<PickedMonth> pickMonth(AppContext& ctx, const QString& caption, bool withImports = false);
// The same, returning only the chosen month key.
std::optional<int> pickMonthKey(AppContext& ctx, const QString& caption, bool withImports = false);

class MonthPickerDialog : public QDialog {
    Q_OBJECT
public:
    MonthPickerDialog(Operator& op, const QList<months::PickerEntry>& entries, const QString& caption,
                      QWidget* parent = nullptr);
    QComboBox* list() const { return list_; }
    QPushButton* chooseButton() const { return choose_; }
    std::optional<PickedMonth> result() const { return result_; }

private:
    void chooseClicked();  // "&Am ales luna"

    Operator& op_;
    QList<months::PickerEntry> entries_;
    QComboBox* list_;
    QPushButton* choose_;
    std::optional<PickedMonth> result_;
};

// The payment-month chooser's result.
struct PaymentMonth {
    QString month;  // two digits, "01" .. "12"
    int year = 0;   // 0 when the year was not asked
};

// allMonths: "Ianuarie" .. "Decembrie" instead of the heating season "Noiembrie" ..
// "Martie"; withYear: the field "Anul" (current year), 2010 .. current year.
std::optional<PaymentMonth> choosePaymentMonth(AppContext& ctx, bool allMonths, bool withYear);

class PaymentMonthDialog : public QDialog {
    Q_OBJECT
public:
    PaymentMonthDialog(Operator& op, bool allMonths, bool withYear, int currentYear, QWidget* parent = nullptr);
    QComboBox* list() const { return list_; }
    NumericF* year() const { return year_; }
    QPushButton* chooseButton() const { return choose_; }
    std::optional<PaymentMonth> result() const { return result_; }

private:
    void chooseClicked();  // "Am ales"

    Operator& op_;
    bool allMonths_;
    int currentYear_;
    QComboBox* list_;
    NumericF* year_ = nullptr;
    QPushButton* choose_;
    std::optional<PaymentMonth> result_;
};

}  // namespace focuvia
