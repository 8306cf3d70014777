// The digits-bounded numeric field (TNumericF): right-aligned, initial text "0", at most
// maskInt digits before the decimal point and maskZec after it, within maxLength (10 by
// default). Typing follows applications/fields/NumericRules.h; entering the field selects
// its whole text; Delete, paste and cut are refused. setText() from code is unrestricted,
// also in length.
#pragma once

#include "applications/fields/NumericRules.h"

#include <QLineEdit>

namespace focuvia {

class NumericF : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int maskInt READ maskInt WRITE setMaskInt)
    Q_PROPERTY(int maskZec READ maskZec WRITE setMaskZec)

public:
    explicit NumericF(QWidget* parent = nullptr);
    NumericF(int maskInt, int maskZec, int maxLength, QWidget* parent = nullptr);

    int maskInt() const { return mask_.maskInt; }
    int maskZec() const { return mask_.maskZec; }
    void setMaskInt(int n) { mask_.maskInt = n; }
    void setMaskZec(int n) { mask_.maskZec = n; }
    void setMask(int maskInt, int maskZec, int maxLength);
    // The maximum length bounds typing only: text set from code is kept whole (the line
    // edit's own limit is left open for that reason).
    int maxLength() const { return mask_.maxLength; }
    void setMaxLength(int n) { mask_.maxLength = n; }
    fields::NumericFMask mask() const;

    double value() const { return fields::numericFValue(text()); }
    // Sets the text of a whole number.
    void setValue(qint64 v) { setText(QString::number(v)); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    fields::NumericFMask mask_;
};

using TNumericF = NumericF;

}  // namespace focuvia
