// The editing state of a one-line input field and one key pressed in it, as the typing
// rules of the personal-code and numeric fields see them. The widgets translate their key
// events into a FieldKey, run the rule and show the state it returns; the rules are plain
// functions, so every typing sequence can be checked without a window.
#pragma once

#include <QChar>
#include <QString>

namespace focuvia::fields {

struct FieldState {
    QString text;
    int caret = 0;      // 0..text.size(): the position the next character goes to
    int selStart = 0;   // the selection [selStart, selStart + selLength)
    int selLength = 0;

    bool hasSelection() const { return selLength > 0; }
    // Removes the selected characters and puts the caret where they were.
    void removeSelection();
    bool operator==(const FieldState&) const = default;
};

// A key as the rules see it: a typed character (keypad digits are digits), Backspace or
// Delete. Every other key is the widget's (caret movement, focus).
struct FieldKey {
    enum Kind { Char, Backspace, Delete } kind = Char;
    QChar ch;

    static FieldKey character(QChar c) { return {Char, c}; }
    static FieldKey backspace() { return {Backspace, {}}; }
    static FieldKey del() { return {Delete, {}}; }
};

// What a key did: the new state and whether the system beep sounds (a refused key).
struct KeyOutcome {
    FieldState state;
    bool beep = false;
};

// Applies a sequence of typed characters to a state: each character of keys is a Char key,
// except '\b' (Backspace) and '\x7f' (Delete). For tests and scripted input.
template <typename Rule>
FieldState typeKeys(FieldState state, const QString& keys, Rule rule) {
    for (QChar c : keys) {
        FieldKey k = c == QChar('\b')     ? FieldKey::backspace()
                     : c == QChar(0x7f) ? FieldKey::del()
                                        : FieldKey::character(c);
        state = rule(state, k).state;
    }
    return state;
}

// The decimal separator fixed at start-up.
inline constexpr QChar kDecimalSeparator = QChar('.');

}  // namespace focuvia::fields
