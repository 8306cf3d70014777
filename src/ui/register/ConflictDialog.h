// "Modificare pe alt calculator": the fields another workstation changed in the row the
// clerk is saving, with the value before, theirs and mine, one tick per field for "keep
// mine". The buttons keep theirs, keep the ticked fields of mine, or cancel the save.
#pragma once

#include "applications/register/EditConflict.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace focuvia::regui {

class ConflictDialog : public QDialog {
    Q_OBJECT
public:
    ConflictDialog(reg::EditConflict& conflict, QWidget* parent = nullptr);
    // Shows the dialog; the ticks go back into the conflict's fields for KeepMine.
    reg::ConflictChoice run();

    QTableWidget* table() const { return table_; }
    QPushButton* keepTheirsButton() const { return theirs_; }
    QPushButton* keepMineButton() const { return mine_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    reg::EditConflict& conflict_;
    reg::ConflictChoice choice_ = reg::ConflictChoice::Cancel;
    QTableWidget* table_;
    QPushButton *theirs_, *mine_, *cancel_;
};

}  // namespace focuvia::regui
