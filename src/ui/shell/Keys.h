// Keyboard habits of the program's windows: Enter in a field moves to the next field.
#pragma once

#include <QObject>
#include <QWidget>

namespace focuvia::ui {

// Enter (or Return) in a line edit, combo box or spin box of the window moves the focus to
// the next control instead of pressing the default button. Per-field exceptions are set
// with setEnterTarget.
void installEnterMovesFocus(QWidget* window);
// Enter in field moves the focus to target instead of the next control.
void setEnterTarget(QWidget* field, QWidget* target);

}  // namespace focuvia::ui
