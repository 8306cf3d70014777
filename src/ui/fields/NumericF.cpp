// The digits-bounded numeric field.
#include "ui/fields/NumericF.h"

#include "ui/fields/FieldKeys.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTimer>

namespace focuvia {

// A right-aligned line edit whose keys are decided by fields::numericFKey from the digit bounds in
// mask_. keyPressEvent offers each key to fieldkeys::handle and gives QLineEdit only those it
// declines, while drops, input methods and the standard context menu are closed off. By default it
// takes 10 digits before the decimal point, none after it, and 10 characters.
NumericF::NumericF(QWidget* parent) : NumericF(10, 0, 10, parent) {}

NumericF::NumericF(int maskInt, int maskZec, int maxLength, QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);  // a dropped text would pass by the typing rule
    setMask(maskInt, maskZec, maxLength);
    setText(QStringLiteral("0"));
}

// Bounds later typing only: a text of 12345 already in the field stays whole when maskInt becomes
// 4.
void NumericF::setMask(int maskInt, int maskZec, int maxLength) {
    mask_.maskInt = maskInt;
    mask_.maskZec = maskZec;
    mask_.maxLength = maxLength;
}

fields::NumericFMask NumericF::mask() const { return mask_; }

void NumericF::keyPressEvent(QKeyEvent* event) {
    if (!fieldkeys::handle(this, event, [this](const fields::FieldState& s, const fields::FieldKey& k) {
            return fields::numericFKey(s, k, mask());
        }))
        QLineEdit::keyPressEvent(event);
}

void NumericF::focusInEvent(QFocusEvent* event) {
    // The base class goes first because it handles caret and selection on focus itself; selecting
    // afterwards lets the full selection stand.
    QLineEdit::focusInEvent(event);
    // Entering the field selects its whole text; after a click, once the click has placed
    // the caret.
    if (event->reason() == Qt::MouseFocusReason) QTimer::singleShot(0, this, [this] { selectAll(); });
    else selectAll();
}

void NumericF::inputMethodEvent(QInputMethodEvent* event) { event->accept(); }

void NumericF::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction("Copiaza", this, &QLineEdit::copy)->setEnabled(hasSelectedText());
    menu.addAction("Selecteaza tot", this, &QLineEdit::selectAll);
    menu.exec(event->globalPos());
}

}  // namespace focuvia
