// "Selectare cereri": the locality, the first and last letters of the beneficiaries'
// names and, for the payment statement, the month text printed on it. Also used by the
// treasury report (without the month panel).
#pragma once

#include "core/Operator.h"
#include "core/Settings.h"
#include "reports/statement/PaymentStatement.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

namespace focuvia {

class StatementSelectDialog : public QDialog {
    Q_OBJECT
public:
    StatementSelectDialog(const QStringList& localities, const statement::Selection& initial, bool withMonth,
                          QWidget* parent = nullptr);
    QComboBox* locality() const { return localit_; }
    QComboBox* firstLetter() const { return lit1_; }
    QComboBox* lastLetter() const { return lit2_; }
    QLineEdit* period() const { return perioadaS_; }
    QPushButton* chooseButton() const { return choose_; }
    statement::Selection selection() const;

private:
    QComboBox* localit_;
    QComboBox* lit1_;
    QComboBox* lit2_;
    QLineEdit* perioadaS_;
    QPushButton* choose_;
};

// Runs the dialog: the localities of the month, the letters of the last choice in this
// run, and with the month panel the text of CONST/PERSTAT (written back on consent).
std::optional<statement::Selection> selectStatementRows(Database& db, const Workplace& w, const Settings& s,
                                                        int monthKey, bool withMonth, QWidget* parent);

}  // namespace focuvia
