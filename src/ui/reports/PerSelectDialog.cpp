/*
 * Asks the operator for the period of a report and remembers it for the rest of the run.
 * selectReportPeriod() opens the dialog with the remembered dates and replaces them only when the
 * dialog is accepted. The dialog accepts only a valid period.
 */
#include "ui/reports/PerSelectDialog.h"

#include "ui/reports/ChooseButtons.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace focuvia {

PerSelectDialog::PerSelectDialog(Operator& op, const agency::Period& initial, QWidget* parent)
    : QDialog(parent), op_(op) {
    setWindowTitle("Rapoarte");
    auto* box = new QGroupBox("Perioada raportata", this);
    data0_ = new QDateEdit(initial.from, box);
    data1_ = new QDateEdit(initial.to, box);
    data0_->setObjectName("Data0");
    data1_->setObjectName("Data1");
    for (QDateEdit* e : {data0_, data1_}) {
        e->setDisplayFormat("dd.MM.yyyy");
        e->setCalendarPopup(true);
        // The filter is on the two date fields only, so Enter on the buttons keeps its usual
        // effect.
        e->installEventFilter(this);
    }
    auto* row = new QHBoxLayout(box);
    row->addWidget(new QLabel("de la", box));
    row->addWidget(data0_);
    row->addWidget(new QLabel("pana la", box));
    row->addWidget(data1_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    choose_ = addChooseButtons(this, layout);
    connect(choose_, &QPushButton::clicked, this, &PerSelectDialog::chooseClicked);
    data0_->setFocus();
}

bool PerSelectDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter moves on to the next field. Consuming the key keeps the dialog from pressing
            // its default button while a date is still being typed.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PerSelectDialog::chooseClicked() {
    // With an incorrect period the dialog stays open and the hint is placed at the end date.
    if (!period().valid()) {
        op_.problemHint("Perioada incorecta!", data1_);
        return;
    }
    accept();
}

std::optional<agency::Period> selectReportPeriod(Operator& op, QWidget* parent) {
    // The heating season is worked out once, at the first call, from that day's date. Later calls
    // start from the last accepted period, and cancelling leaves it unchanged.
    static agency::Period remembered = agency::heatingSeason(QDate::currentDate());
    PerSelectDialog dlg(op, remembered, parent);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    remembered = dlg.period();
    return remembered;
}

}  // namespace focuvia
