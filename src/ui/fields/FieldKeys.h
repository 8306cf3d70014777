// Shared plumbing of the rule-driven fields: a key event becomes a FieldKey, the rule's
// result goes back into the QLineEdit.
#pragma once

#include "applications/fields/FieldEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <functional>

namespace focuvia::fieldkeys {

enum class Route { Rule, Base, Swallow };

// What a key event is for: a rule key (filled in key), the line edit's own handling
// (caret keys, Tab, Enter, Escape, copy, select all), or nothing (paste, cut, undo and
// every other key that would change the text behind the rules' back).
Route route(const QKeyEvent* event, fields::FieldKey& key);

fields::FieldState stateOf(const QLineEdit* edit);
void show(QLineEdit* edit, const fields::FieldState& state);

// Handles one key press with the rule; returns false when the event was not the rule's.
bool handle(QLineEdit* edit, QKeyEvent* event,
            const std::function<fields::KeyOutcome(const fields::FieldState&, const fields::FieldKey&)>& rule);

}  // namespace focuvia::fieldkeys
