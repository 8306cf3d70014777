// "Inchidere luna": the months of the list with their seals (date, operator, the first
// digits printed on paper), "Inchide luna" for the chosen month and "Verifica sigiliile",
// which recomputes every seal. The rules live in applications/seal.
#pragma once

#include "ui/AppContext.h"

#include <QDialog>

class QPushButton;
class QTableWidget;
class QLabel;

namespace focuvia::ui {

class SealWindow : public QDialog {
    Q_OBJECT
public:
    explicit SealWindow(AppContext& ctx, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    QPushButton* sealButton() const { return seal_; }
    QPushButton* verifyButton() const { return verify_; }
    QLabel* status() const { return status_; }
    void reload();
    void sealSelected();
    void verifyAll();

private:
    AppContext& ctx_;
    QTableWidget* table_;
    QPushButton *seal_, *verify_;
    QLabel* status_;
};

}  // namespace focuvia::ui
