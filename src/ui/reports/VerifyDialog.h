// "Verificare date luna": the problems the check finds in the working month, one a line
// (severity, application, applicant, field, what to do). Double-clicking a line of an
// application opens the editor on it; the list is then checked again.
#pragma once

#include "reports/verify/Verify.h"
#include "ui/AppContext.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <functional>

namespace focuvia {

class VerifyDialog : public QDialog {
    Q_OBJECT
public:
    // openApplication is called with the NRCRT of a double-clicked line.
    VerifyDialog(const QString& monthText, std::function<void(qint64 nrcrt)> openApplication,
                 QWidget* parent = nullptr);

    void setProblems(const std::vector<verify::Problem>& problems);
    const std::vector<verify::Problem>& problems() const { return problems_; }

    QTableWidget* table;
    QLabel* summary;
    QPushButton* closeButton;

private:
    void lineDoubleClicked(int row);

    std::vector<verify::Problem> problems_;
    std::function<void(qint64)> openApplication_;
};

// Liste / Formulare, "Verificare date luna".
void runVerifyMonth(AppContext& ctx);

}  // namespace focuvia
