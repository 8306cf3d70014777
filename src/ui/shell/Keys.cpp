// Enter moves to the next field.
#include "ui/shell/Keys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>

namespace focuvia::ui {

namespace {
// Catches Enter in the input fields of one window and moves the focus on, before the key can reach
// the dialog's default button. installEnterMovesFocus puts one shared filter on the window's
// children, and setEnterTarget leaves a property on a field that the filter reads at each key
// press, so targets can be set before or after installing.
class EnterFilter : public QObject {
public:
    explicit EnterFilter(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // A child can be a window of its own, such as a popup; its keys are left alone.
        if (!w || w->window() != window_) return false;
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) &&
            !qobject_cast<QAbstractSpinBox*>(w))
            return false;
        // With the list open, Enter has to choose the highlighted entry.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->view() && combo->view()->isVisible())
            return false;
        const QVariant target = w->property("focuviaEnterTarget");
        if (auto* t = target.value<QWidget*>()) {
            t->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (QWidget* next = w->nextInFocusChain()) {
            // The focus chain is a ring, so the search ends at w itself when no other control can
            // take the focus.
            while (next != w &&
                   !(next->focusPolicy() & Qt::TabFocus && next->isVisible() && next->isEnabled()))
                next = next->nextInFocusChain();
            next->setFocus(Qt::TabFocusReason);
        }
        return true;
    }

private:
    QWidget* window_;
};
}  // namespace

void installEnterMovesFocus(QWidget* window) {
    auto* filter = new EnterFilter(window);
    // Only children that exist now get the filter; call this after the window is built.
    for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(filter);
}

void setEnterTarget(QWidget* field, QWidget* target) {
    field->setProperty("focuviaEnterTarget", QVariant::fromValue(target));
}

}  // namespace focuvia::ui
