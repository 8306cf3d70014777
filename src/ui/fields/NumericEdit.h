// The pattern-bounded numeric field (TNumericEdit): a one-line field that takes digits,
// Backspace, Delete, the minus key and the decimal key by the rules of
// applications/fields/NumericRules.h, with a fixed-point pattern (maska, 0 = none) and an
// initial text (default "0"). Paste and cut are refused; setText() from code is
// unrestricted.
#pragma once

#include "applications/fields/NumericRules.h"

#include <QLineEdit>

namespace focuvia {

class NumericEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit NumericEdit(QWidget* parent = nullptr);
    // A whole-number pattern ("9999" -> 9999) and the maximum length.
    NumericEdit(qint64 wholePattern, int maxLength, QWidget* parent = nullptr);

    // The maximum length bounds typing only; text set from code is kept whole.
    int maxLength() const { return maxLength_; }
    void setMaxLength(int n) { maxLength_ = n; }
    aid::Money maska() const { return maska_; }
    void setMaska(aid::Money m) { maska_ = m; }
    const QString& initial() const { return initial_; }
    // Sets both the initial text and the text.
    void setInitial(const QString& text);

    aid::Money value() const { return fields::numericEditValue(text()); }
    // The text as a whole number (the value cut to whole units).
    qint64 wholeValue() const { return value().wholeLei(); }
    bool intact() const { return fields::numericEditIntact(text(), initial_); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    aid::Money maska_;
    int maxLength_ = 10;
    QString initial_ = QStringLiteral("0");
};

using TNumericEdit = NumericEdit;

}  // namespace focuvia
