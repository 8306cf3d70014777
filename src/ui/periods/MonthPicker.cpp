// The month picker and the payment-month chooser.
#include "ui/periods/MonthPicker.h"

#include "ui/fields/NumericF.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace focuvia {

namespace {

// The row of the choose button (AmAles, the default) and Renunt, which rejects the dialog.
QPushButton* addChooseRow(QDialog* dialog, QVBoxLayout* layout, const QString& caption) {
    auto* buttons = new QHBoxLayout;
    auto* choose = new QPushButton(caption, dialog);
    choose->setObjectName("AmAles");
    choose->setDefault(true);
    auto* cancel = new QPushButton("Renunt", dialog);
    cancel->setObjectName("Renunt");
    buttons->addWidget(choose);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The caller connects this button itself, since each dialog has to check and store its choice
    // before accept().
    return choose;
}

}  // namespace

MonthPickerDialog::MonthPickerDialog(Operator& op, const QList<months::PickerEntry>& entries,
                                     const QString& caption, QWidget* parent)
    : QDialog(parent), op_(op), entries_(entries) {
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Perioada") : caption);
    setObjectName("PerioadaF");
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel("Alegeti luna", this);
    layout->addWidget(heading);
    list_ = new QComboBox(this);
    list_->setObjectName("LunaC");
    // Rows are added in the order of entries_, so a row's index in the combo box is also its index
    // in entries_; chooseClicked relies on this.
    for (const auto& e : entries_) list_->addItem(e.text, e.key);
    if (list_->count() > 0) list_->setCurrentIndex(0);
    layout->addWidget(list_);
    choose_ = addChooseRow(this, layout, "&Am ales luna");
    connect(choose_, &QPushButton::clicked, this, &MonthPickerDialog::chooseClicked);
}

void MonthPickerDialog::chooseClicked() {
    const int i = list_->currentIndex();
    // The index is -1 when the list is empty, for example with no month to offer and no import
    // entries. The dialog then stays open after the hint, and Renunt is the way out.
    if (i < 0 || i >= entries_.size() || list_->currentText().isEmpty()) {
        op_.problemHint("Alegeti mai intai o luna!", list_);
        return;
    }
    // Stored before accept(), so that result() is filled by the time exec() returns Accepted to
    // pickMonth.
    result_ = PickedMonth{entries_.at(i).key, entries_.at(i).text};
    accept();
}

std::optional<PickedMonth> pickMonth(AppContext& ctx, const QString& caption, bool withImports) {
    const auto entries =
        months::pickerEntries(months::readMonthList(ctx.workplace), months::workingMonth(ctx.settings), withImports);
    MonthPickerDialog dlg(ctx.op, entries, caption, ctx.mainWindow);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.result();
}

std::optional<int> pickMonthKey(AppContext& ctx, const QString& caption, bool withImports) {
    const auto picked = pickMonth(ctx, caption, withImports);
    if (!picked) return std::nullopt;
    return picked->key;
}

PaymentMonthDialog::PaymentMonthDialog(Operator& op, bool allMonths, bool withYear, int currentYear,
                                       QWidget* parent)
    : QDialog(parent), op_(op), allMonths_(allMonths), currentYear_(currentYear) {
    setWindowTitle("Alegeti luna");
    setObjectName("AlegeLunaF");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Plati pentru luna", this));
    list_ = new QComboBox(this);
    list_->setObjectName("LunaE");
    // The position in this list gets its meaning from allMonths, which is why the flag is kept in
    // allMonths_ for chooseClicked.
    list_->addItems(allMonths ? months::allMonthNames() : months::heatingSeasonMonths());
    list_->setCurrentIndex(0);
    layout->addWidget(list_);
    if (withYear) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel("Anul", this));
        // Four digits and no decimals, so the typed value is a whole number. Without withYear the
        // pointer stays null, and chooseClicked takes that as the sign that no year was asked.
        year_ = new NumericF(4, 0, 4, this);
        year_->setObjectName("AnulE");
        year_->setText(QString::number(currentYear));
        row->addWidget(year_);
        layout->addLayout(row);
    }
    choose_ = addChooseRow(this, layout, "Am ales");
    connect(choose_, &QPushButton::clicked, this, &PaymentMonthDialog::chooseClicked);
}

void PaymentMonthDialog::chooseClicked() {
    PaymentMonth pm;
    // The same index means different months in the two lists: 0 is Ianuarie among all months but
    // Noiembrie in the heating season, so the flag goes along with it.
    pm.month = months::paymentMonthNumber(list_->currentIndex(), allMonths_);
    if (year_) {
        const int y = int(year_->value());
        // A refused year leaves result_ empty and the dialog open, with the hint at the year
        // field.
        if (!months::paymentYearAllowed(y, currentYear_)) {
            op_.problemHint(months::kBadPaymentYearHint, year_);
            return;
        }
        pm.year = y;
    }
    result_ = pm;
    accept();
}

std::optional<PaymentMonth> choosePaymentMonth(AppContext& ctx, bool allMonths, bool withYear) {
    // The clock is read once, and that year serves both as the prefilled text and as the limit
    // handed to the year check.
    PaymentMonthDialog dlg(ctx.op, allMonths, withYear, QDate::currentDate().year(), ctx.mainWindow);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.result();
}

}  // namespace focuvia
