// Keyboard habits of the register's dialogs.
#include "ui/register/FormKeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

namespace focuvia::regui {

namespace {

class EnterFilter : public QObject {
public:
    explicit EnterFilter(QDialog* d) : QObject(d), dialog_(d) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if (auto* b = qobject_cast<QAbstractButton*>(watched->property("focuviaEnterButton").value<QObject*>())) {
            b->click();
            return true;
        }
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        QWidget* field = fieldOf(w);
        if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->view()->isVisible()) return false;
        if (QWidget* next = nextField(field)) next->setFocus(Qt::TabFocusReason);
        return true;
    }

    // The field a widget belongs to: the line edit inside an editable list or a date field
    // stands for that list or date field.
    QWidget* fieldOf(QWidget* w) const {
        QWidget* field = w;
        for (QWidget* p = w->parentWidget(); p && p != dialog_; p = p->parentWidget())
            if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p)) field = p;
        return field;
    }
    // The next widget of the tab order that takes the focus, outside the field itself (an
    // editable list's own line edit follows the list in the chain: moving there would leave
    // the caret where it was, and the next text would be typed into the same field).
    QWidget* nextField(QWidget* field) const {
        for (QWidget* next = field->nextInFocusChain(); next && next != field; next = next->nextInFocusChain()) {
            if (field->isAncestorOf(next)) continue;
            if (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(dialog_) || !next->isEnabled()) continue;
            if (next->window() != dialog_) continue;
            return next;
        }
        return nullptr;
    }

private:
    QDialog* dialog_;
};

void caseWhileTyping(QLineEdit* edit, bool upper) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, upper](const QString& text) {
        const QString t = upper ? text.toUpper() : text.toLower();
        if (t == text) return;
        const int pos = edit->cursorPosition();
        edit->setText(t);
        edit->setCursorPosition(pos);
    });
}

}  // namespace

void enterMovesOn(QDialog* dialog) {
    auto* filter = new EnterFilter(dialog);
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
            qobject_cast<QCheckBox*>(w))
            w->installEventFilter(filter);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            b->setAutoDefault(false);
            b->setDefault(false);
        }
    }
}

void enterPresses(QWidget* field, QAbstractButton* button) {
    field->setProperty("focuviaEnterButton", QVariant::fromValue<QObject*>(button));
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
        combo->lineEdit()->setProperty("focuviaEnterButton", QVariant::fromValue<QObject*>(button));
}

void upperCase(QLineEdit* edit) { caseWhileTyping(edit, true); }
void upperCase(QComboBox* combo) {
    if (combo->lineEdit()) caseWhileTyping(combo->lineEdit(), true);
}
void lowerCase(QComboBox* combo) {
    if (combo->lineEdit()) caseWhileTyping(combo->lineEdit(), false);
}

QComboBox* editableList(const QString& objectName, int maxLength, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(objectName);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->lineEdit()->setMaxLength(maxLength);
    // Long stored values must not widen the window past the screen.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(16);
    return c;
}

}  // namespace focuvia::regui
