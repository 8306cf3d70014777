// "Administrare program": the institution, the bracket table and supplements, the
// password change, the document models and the per-machine folders.
#pragma once

#include <QDialog>
#include <array>

#include "safety/admin/Administration.h"
#include "ui/AppContext.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace focuvia::ui {

class AdministrationWindow : public QDialog {
    Q_OBJECT
public:
    // values: the loaded settings; the window edits a copy and writes it back on save.
    AdministrationWindow(AppContext& ctx, admin::AdministrationValues& values, QWidget* parent = nullptr);

    // The window's fields into a values object (what is on screen).
    admin::AdministrationValues collect() const;
    void fill(const admin::AdministrationValues& v);

    // "Memoreaza si inchide".
    void saveAndClose();
    bool endProgramRequested() const { return endProgram_; }

signals:
    // The county changed: whether "Raport AJPIS - BACAU" is to be shown.
    void bacauVisibilityChanged(bool visible);

private:
    void countyChanged();
    void limChanged(int row);
    void recalculate();
    void changePassword();
    void folderResult(admin::FolderResult r, const admin::AdministrationValues& v);

    AppContext& ctx_;
    admin::AdministrationValues& values_;
    bool endProgram_ = false;
    bool filling_ = false;

    QComboBox* uat_;
    QLineEdit* localit_;
    QComboBox* tipLoc_;
    QLineEdit* codFiscal_;
    QComboBox* judet_;
    QLineEdit* codJud_;
    QLineEdit *primar_, *secretar_, *contabil_, *director_, *intocmit_;
    std::array<QLineEdit*, admin::kBrackets> lim_{};
    std::array<QLineEdit*, admin::kBrackets> cu_{};
    std::array<QLabel*, admin::kBrackets> peste_{};  // peste_[0] unused
    QLineEdit *indL_, *indG_, *indT_, *indE_, *indE2_;
    QLineEdit *edit2_, *edit3_;
    QLabel *caleServer_, *caleSalvari_;
    QCheckBox* retentionOn_;
    QSpinBox *keepLast_, *keepMonths_;
    QPushButton* save_;
};

}  // namespace focuvia::ui
