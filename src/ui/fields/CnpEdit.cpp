// The personal-code field.
#include "ui/fields/CnpEdit.h"

#include "ui/fields/FieldKeys.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>

namespace focuvia {

CnpEdit::CnpEdit(QWidget* parent) : QLineEdit(parent) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);  // a dropped text would pass by the typing rule
}

void CnpEdit::keyPressEvent(QKeyEvent* event) {
    if (!fieldkeys::handle(this, event, [this](const fields::FieldState& s, const fields::FieldKey& k) {
            return fields::cnpKey(s, k, maxLength_);
        }))
        QLineEdit::keyPressEvent(event);
}

void CnpEdit::inputMethodEvent(QInputMethodEvent* event) { event->accept(); }

void CnpEdit::contextMenuEvent(QContextMenuEvent* event) {
    // Copy and select all only: the text changes through the typing rule alone.
    QMenu menu(this);
    menu.addAction("Copiaza", this, &QLineEdit::copy)->setEnabled(hasSelectedText());
    menu.addAction("Selecteaza tot", this, &QLineEdit::selectAll);
    menu.exec(event->globalPos());
}

}  // namespace focuvia
