// The small dialogs of the register: the member dialog ("Date membru"), the supplement
// dialog ("Date Supliment") and the number-of-months dialog ("Modificare Nr.luni"). Each
// moves its values in and out; the rules are those of applications/register.
#pragma once

#include "applications/register/ApplicationEditor.h"
#include "applications/register/Members.h"
#include "applications/register/Supplements.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

namespace focuvia {
class CnpEdit;
class NumericF;
}  // namespace focuvia

namespace focuvia::regui {

class MemberDialog : public QDialog {
    Q_OBJECT
public:
    MemberDialog(reg::RegisterEnv& env, reg::EditorMemory& memory, QWidget* parent = nullptr);

    // Prefills, sets the caption and runs the dialog; the saved values, or nothing.
    std::optional<reg::MemberInput> edit(const QString& caption, const reg::MemberInput& prefill,
                                         std::optional<qint64> memberId);
    // Without running (tests): prepare as edit() does, then press the buttons.
    void prepare(const QString& caption, const reg::MemberInput& prefill, std::optional<qint64> memberId);
    reg::MemberInput values() const;
    bool saved() const { return saved_; }

    QLineEdit* titular;
    CnpEdit* cnp;
    NumericF* venit;
    QComboBox* calitate;
    QCheckBox* goleste;
    QPushButton* memoreaza;
    QPushButton* inchide;

    // Showing gives the name field the focus the way Tab does, which would select the
    // prefilled family name: the caret goes after it instead, so the given name is added.
    void setVisible(bool visible) override;

private:
    void clearFields();
    void saveClicked();

    reg::RegisterEnv& env_;
    reg::EditorMemory& memory_;
    reg::FieldMap fields_;
    std::optional<qint64> memberId_;
    bool saved_ = false;
};

class SupplementDialog : public QDialog {
    Q_OBJECT
public:
    SupplementDialog(reg::RegisterEnv& env, QWidget* parent = nullptr);

    // Show(title) over the prepared model; the result and the model as left by the dialog.
    reg::SupplementResult run(reg::SupplementDialogModel& model, qint64 applicationId);
    void prepare(const reg::SupplementDialogModel& model, qint64 applicationId);
    reg::SupplementResult result() const { return result_; }
    const reg::SupplementDialogModel& model() const { return model_; }

    QLabel* titluC;
    QLineEdit* titular;
    CnpEdit* cnp;
    QComboBox* furnizor;
    QLineEdit* codClient;
    QLabel* podLabel;
    QLineEdit* pod;
    QPushButton* memoreaza;
    QPushButton* renunt;
    QPushButton* sterge;

private:
    void toModel();
    void saveClicked();
    void deleteClicked();

    reg::RegisterEnv& env_;
    reg::FieldMap fields_;
    reg::SupplementDialogModel model_;
    qint64 applicationId_ = reg::kNewApplicationId;
    reg::SupplementResult result_ = reg::SupplementResult::Nothing;
};

class MonthsDialog : public QDialog {
    Q_OBJECT
public:
    MonthsDialog(Operator& op, QWidget* parent = nullptr);
    std::optional<int> value() const { return value_; }

    NumericF* nrLuniE;
    QPushButton* modifica;
    QPushButton* renunt;

private:
    void modifyClicked();

    Operator& op_;
    reg::FieldMap fields_;
    std::optional<int> value_;
};

}  // namespace focuvia::regui
