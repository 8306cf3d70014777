// The month window ("Perioada in lucru") and the add-month dialog ("Adaugare Luna").
// The rules live in periods/months (MonthWindowModel); the windows collect input and
// show the list.
#pragma once

#include "periods/months/Months.h"
#include "ui/AppContext.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QPushButton;
class QMenu;

namespace focuvia {
class NumericEdit;

class AddMonthDialog : public QDialog {
    Q_OBJECT
public:
    AddMonthDialog(Operator& op, int currentYear, QWidget* parent = nullptr);
    QComboBox* month() const { return month_; }
    NumericEdit* year() const { return year_; }
    QPushButton* addButton() const { return add_; }
    // The month text chosen ("11.2023"), empty when the dialog was given up.
    const QString& result() const { return result_; }

private:
    void addClicked();  // "&Adauga"

    Operator& op_;
    int currentYear_;
    QComboBox* month_;
    NumericEdit* year_;
    QPushButton* add_;
    QString result_;
};

class MonthWindow : public QDialog {
    Q_OBJECT
public:
    explicit MonthWindow(AppContext& ctx, QWidget* parent = nullptr);

    QComboBox* list() const { return list_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* importButton() const { return import_; }
    QMenu* importMenu() const { return importMenu_; }
    const months::MonthWindowModel& model() const { return model_; }

    // How "&Adauga luna" asks for the month (the add-month dialog by default); tests set it.
    std::function<QString()> askNewMonth;

private:
    void refill();
    void addClicked();
    void deleteClicked();
    void saveClicked();

    AppContext& ctx_;
    months::MonthWindowModel model_;
    QComboBox* list_;
    QPushButton *add_, *delete_, *save_, *cancel_, *import_;
    QMenu* importMenu_;
};

// Shows the month window modally over the main window.
void showMonthWindow(AppContext& ctx);

}  // namespace focuvia
