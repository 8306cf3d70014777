// The dialogs of the document operations: numbering of dispositions, dating of
// applications, the separate and single disposition listings and the referat range.
// They only collect values; the checks and the work are in src/documents.
#pragma once

#include "core/Operator.h"
#include "documents/Dispositions.h"
#include "documents/Forms.h"
#include "documents/Numbering.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QLineEdit;
class QPushButton;

namespace focuvia {
class NumericEdit;
class NumericF;

namespace docui {

// A modal dialog with a heading, a form and the buttons "&<action>" and "&Renunt";
// Enter moves to the next field and, in the last one, presses the action button;
// Escape closes without consent.
class DocumentDialog : public QDialog {
    Q_OBJECT
public:
    DocumentDialog(const QString& caption, const QString& heading, const QString& action, Operator& op,
                   QWidget* parent);

protected:
    void addRow(const QString& label, QWidget* field);
    void addWide(QWidget* field);
    // Shows the problem at the field of that object name; true when there is none.
    bool accepted(const std::optional<docs::FieldProblem>& problem);
    virtual void tryAccept() = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

    Operator& op_;
    QWidget* lastField_ = nullptr;

private:
    QFormLayout* form_;
    QPushButton* actionButton_;
};

class NumberingDialog : public DocumentDialog {
    Q_OBJECT
public:
    NumberingDialog(Operator& op, QWidget* parent);
    docs::NumberingInput input() const;

protected:
    void tryAccept() override;

private:
    NumericEdit *from_, *to_, *first_;
    QDateEdit* date_;
    QComboBox* entry_;
    QCheckBox *delDisp_, *nrFix_;
};

class DatingDialog : public DocumentDialog {
    Q_OBJECT
public:
    DatingDialog(Operator& op, QWidget* parent);
    docs::DatingInput input() const;

protected:
    void tryAccept() override;

private:
    NumericEdit *from_, *to_;
    QDateEdit* date_;
};

class SeparateDialog : public DocumentDialog {
    Q_OBJECT
public:
    SeparateDialog(Operator& op, QWidget* parent);
    docs::SeparateInput input() const;

protected:
    void tryAccept() override;

private:
    NumericF *disp0_, *disp1_;
    QDateEdit* dataA_;
};

class SingleDialog : public DocumentDialog {
    Q_OBJECT
public:
    SingleDialog(const Settings& settings, Operator& op, QWidget* parent);
    docs::SingleInput input() const;

protected:
    void tryAccept() override;

private:
    const Settings& settings_;
    NumericF* nrDisp_;
    QDateEdit* data0_;
    QLineEdit *perioada_, *dataPlatii_, *tribunal_;
};

class ReferatDialog : public DocumentDialog {
    Q_OBJECT
public:
    ReferatDialog(Operator& op, QWidget* parent);
    docs::ReferatInput input() const;

protected:
    void tryAccept() override;

private:
    NumericF *cere0_, *cere1_;
};

}  // namespace docui
}  // namespace focuvia
