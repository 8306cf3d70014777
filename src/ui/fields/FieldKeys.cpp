// Key routing of the rule-driven fields.
#include "ui/fields/FieldKeys.h"

#include <QApplication>

namespace focuvia::fieldkeys {

// Runs one key press on a line edit through a field's typing rule. handle is the way in: route
// sorts the event, stateOf takes the text, caret and selection, the rule computes a new state from
// them, and show writes that state back. A Base key makes handle return false, so the caller
// passes it on to QLineEdit; Swallow and Rule keys are consumed here. Nothing is remembered
// between key presses.
Route route(const QKeyEvent* event, fields::FieldKey& key) {
    // Tested before the key switch, because some of these shortcuts share a key with the rule:
    // where Shift+Delete means Cut, the switch would otherwise see a plain Delete.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
        event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteStartOfWord) ||
        event->matches(QKeySequence::DeleteEndOfLine) || event->matches(QKeySequence::DeleteCompleteLine))
        return Route::Swallow;
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) return Route::Base;
    switch (event->key()) {
        case Qt::Key_Backspace: key = fields::FieldKey::backspace(); return Route::Rule;
        case Qt::Key_Delete: key = fields::FieldKey::del(); return Route::Rule;
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home: case Qt::Key_End:
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Tab: case Qt::Key_Backtab:
        case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape:
        case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta:
            return Route::Base;
        default: break;
    }
    const QString t = event->text();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods != Qt::NoModifier) {
        // Caret movement by words and the like stay the line edit's; a character that
        // arrives with Ctrl or Alt never goes into the text.
        return t.size() == 1 && t[0].isPrint() ? Route::Swallow : Route::Base;
    }
    if (t.size() == 1 && t[0].isPrint()) {
        QChar c = t[0];
        // The keypad's decimal key is the decimal key whatever the layout puts on it.
        if ((event->modifiers() & Qt::KeypadModifier) && (c == ',' || c == '.')) c = fields::kDecimalSeparator;
        key = fields::FieldKey::character(c);
        return Route::Rule;
    }
    return Route::Swallow;
}

fields::FieldState stateOf(const QLineEdit* edit) {
    fields::FieldState s;
    s.text = edit->text();
    s.caret = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        s.selStart = edit->selectionStart();
        s.selLength = int(edit->selectedText().size());
    } else {
        // selectionStart() is -1 without a selection, so the caret stands in as the start.
        s.selStart = s.caret;
    }
    return s;
}

void show(QLineEdit* edit, const fields::FieldState& state) {
    // The text goes first because setText() moves the caret to the end; a caret or selection set
    // earlier would be lost.
    if (edit->text() != state.text) edit->setText(state.text);
    if (state.selLength > 0) edit->setSelection(state.selStart, state.selLength);
    else edit->setCursorPosition(state.caret);
}

bool handle(QLineEdit* edit, QKeyEvent* event,
            const std::function<fields::KeyOutcome(const fields::FieldState&, const fields::FieldKey&)>& rule) {
    fields::FieldKey key;
    switch (route(event, key)) {
        case Route::Base: return false;
        case Route::Swallow: event->accept(); return true;
        case Route::Rule: break;
    }
    event->accept();
    // A read-only field consumes rule keys without running the rule or beeping, while Base keys
    // have already returned and still move the caret or copy.
    if (edit->isReadOnly()) return true;
    const fields::KeyOutcome out = rule(stateOf(edit), key);
    show(edit, out.state);
    if (out.beep) QApplication::beep();
    return true;
}

}  // namespace focuvia::fieldkeys
