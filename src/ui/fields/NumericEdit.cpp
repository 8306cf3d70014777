// The pattern-bounded numeric field.
#include "ui/fields/NumericEdit.h"

#include "ui/fields/FieldKeys.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>

namespace focuvia {

// A line edit whose keys are decided by fields::numericEditKey from a pattern and a maximum
// length. keyPressEvent offers each key to fieldkeys::handle and gives QLineEdit only those it
// declines. Drops, input methods and the standard context menu are closed off, since they would
// change the text without asking the rule.
NumericEdit::NumericEdit(QWidget* parent) : QLineEdit(parent) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(false);  // a dropped text would pass by the typing rule
    setText(initial_);
}

NumericEdit::NumericEdit(qint64 wholePattern, int maxLength, QWidget* parent) : NumericEdit(parent) {
    maska_ = aid::Money::lei(wholePattern);
    maxLength_ = maxLength;
}

void NumericEdit::setInitial(const QString& text) {
    initial_ = text;
    setText(text);
}

void NumericEdit::keyPressEvent(QKeyEvent* event) {
    if (!fieldkeys::handle(this, event, [this](const fields::FieldState& s, const fields::FieldKey& k) {
            // The mask is built anew for each key, so a later setMaska() or setMaxLength() counts
            // from the next key on.
            return fields::numericEditKey(s, k, fields::NumericEditMask{maska_, maxLength_});
        }))
        QLineEdit::keyPressEvent(event);
}

void NumericEdit::inputMethodEvent(QInputMethodEvent* event) { event->accept(); }

void NumericEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction("Copiaza", this, &QLineEdit::copy)->setEnabled(hasSelectedText());
    menu.addAction("Selecteaza tot", this, &QLineEdit::selectAll);
    menu.exec(event->globalPos());
}

}  // namespace focuvia
