// "Raport Trezorerie - Suplimente Lemne": the dialog TRTrez (transfer date, the aid's
// labels, "Creaza Raport") and the menu operation.
#pragma once

#include "reports/treasury/TreasuryReport.h"
#include "ui/AppContext.h"

#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace focuvia {

class TreasuryDialog : public QDialog {
    Q_OBJECT
public:
    TreasuryDialog(AppContext& ctx, QWidget* parent = nullptr);
    QDateEdit* transferDate() const { return dataVirarii_; }
    QPushButton* createButton() const { return create_; }
    // After acceptance: the prepared report folder and the selection.
    const QString& reportFolder() const { return folder_; }
    const statement::Selection& selection() const { return selection_; }

    // Replaceable by tests: the selection dialog and the folder chooser.
    std::function<std::optional<statement::Selection>()> askSelection;
    std::function<std::optional<QString>(const QString& start)> askFolder;

private:
    void createClicked();  // "Creaza Raport"
    AppContext& ctx_;
    QDateEdit* dataVirarii_;
    QLabel* suplim_;
    QLabel* suplim2_;
    QPushButton* create_;
    QString folder_;
    statement::Selection selection_;
};

// The menu operation: the report preconditions, then TRTrez and the package; a failed
// check opens the administration instead.
void runTreasury(AppContext& ctx);

}  // namespace focuvia
