// TPerSelect, the period dialog of the agency reports ("Rapoarte"): two dates under
// "Perioada raportata". The dates start at the heating season of the day the program
// started and the last choice stays for the next use in the same run.
#pragma once

#include "core/Operator.h"
#include "reports/agency/AgencyCommon.h"

#include <QDateEdit>
#include <QDialog>
#include <QPushButton>
#include <optional>

namespace focuvia {

class PerSelectDialog : public QDialog {
    Q_OBJECT
public:
    PerSelectDialog(Operator& op, const agency::Period& initial, QWidget* parent = nullptr);
    QDateEdit* from() const { return data0_; }
    QDateEdit* to() const { return data1_; }
    QPushButton* chooseButton() const { return choose_; }
    agency::Period period() const { return {data0_->date(), data1_->date()}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseClicked();
    Operator& op_;
    QDateEdit* data0_;
    QDateEdit* data1_;
    QPushButton* choose_;
};

// Runs the dialog with the remembered dates; nullopt when cancelled.
std::optional<agency::Period> selectReportPeriod(Operator& op, QWidget* parent);

}  // namespace focuvia
