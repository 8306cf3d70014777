// The personal-code field (TCNPEdit): a one-line field of at most 13 characters that only
// takes digits, Backspace and Delete by the rules of applications/fields/Cnp.h; caret
// keys, Tab, Enter and copy work as usual, paste and cut are refused. setText() from code
// is unrestricted.
#pragma once

#include "applications/fields/Cnp.h"

#include <QDate>
#include <QLineEdit>

namespace focuvia {

class CnpEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool acceptGol READ acceptGol WRITE setAcceptGol)

public:
    explicit CnpEdit(QWidget* parent = nullptr);

    // Whether an empty field counts as valid (every field of the program: no).
    bool acceptGol() const { return acceptGol_; }
    void setAcceptGol(bool on) { acceptGol_ = on; }

    // Typing stops at 13 characters; text set from code is kept whole.
    int maxLength() const { return maxLength_; }
    void setMaxLength(int n) { maxLength_ = n; }

    bool corect() const { return fields::cnpValid(text(), acceptGol_); }
    QDate nascutLa() const { return fields::cnpBirthDate(text()); }
    fields::CnpSex sex() const { return fields::cnpSex(text()); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool acceptGol_ = false;
    int maxLength_ = fields::kCnpLength;
};

using TCNPEdit = CnpEdit;

}  // namespace focuvia
