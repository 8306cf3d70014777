// Keyboard habits of the register's dialogs: Enter in an input field moves to the next
// field (buttons keep Enter for themselves), Escape closes; text fields that hold upper
// case turn what is typed into capitals.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

class QAbstractButton;

namespace focuvia::regui {

// Installs the Enter-moves-on filter on every input child of the dialog. An input listed
// in presses gets Enter as a click on that button instead.
void enterMovesOn(QDialog* dialog);
void enterPresses(QWidget* field, QAbstractButton* button);

// Capitals while typing (keeps the caret).
void upperCase(QLineEdit* edit);
void upperCase(QComboBox* editableCombo);
void lowerCase(QComboBox* editableCombo);

// An editable drop-down list with a text limit.
QComboBox* editableList(const QString& objectName, int maxLength, QWidget* parent);

}  // namespace focuvia::regui
