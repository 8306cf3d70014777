// "Raport Furnizori": the "Format AJPIS" run, the E-On options dialog TSelEON (supplier
// name and the postal code of every locality of the month) and the E-On run.
#pragma once

#include "reports/suppliers/SupplierReports.h"
#include "ui/AppContext.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>

namespace focuvia {

class SelEonDialog : public QDialog {
    Q_OBJECT
public:
    SelEonDialog(Operator& op, const QStringList& suppliers, const QList<suppliers::PostalCode>& codes,
                 QWidget* parent = nullptr);
    QComboBox* supplier() const { return furnG_; }
    QTableWidget* grid() const { return grid_; }
    QPushButton* chooseButton() const { return choose_; }
    // The grid's rows as entered.
    QList<suppliers::PostalCode> codes() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseClicked();  // "&Am ales"
    Operator& op_;
    QComboBox* furnG_;
    QTableWidget* grid_;
    QPushButton* choose_;
};

// TSelEON execute: the chosen supplier name, the postal codes stored on confirmation;
// nullopt when cancelled.
std::optional<QString> selectEonOptions(AppContext& ctx, int monthKey);

void runSuppliersAjpis(AppContext& ctx);  // "Format AJPIS"
void runSuppliersEon(AppContext& ctx);    // "Format E-On Gaz Tg.Mures"

}  // namespace focuvia
