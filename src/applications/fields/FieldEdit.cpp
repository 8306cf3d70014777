// Editing state of a one-line field.
#include "applications/fields/FieldEdit.h"

#include <algorithm>

namespace focuvia::fields {

// Clamps a selection reaching outside the text before cutting it, then collapses caret and
// selection there, so a repeated call changes nothing.
void FieldState::removeSelection() {
    if (selLength <= 0) return;
    const int start = std::clamp(selStart, 0, int(text.size()));
    const int len = std::clamp(selLength, 0, int(text.size()) - start);
    text.remove(start, len);
    caret = start;
    selStart = start;
    selLength = 0;
}

}  // namespace focuvia::fields
