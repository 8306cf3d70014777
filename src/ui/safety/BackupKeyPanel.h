// The administration window's group "Salvari la distanta criptate": the office key's
// state, "Creeaza cheia biroului", the recovery-code page printed again, the code typed
// back, and the check box "Criptare salvari la distanta" (enabled only for a confirmed key).
#pragma once

#include <QGroupBox>

#include "ui/AppContext.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace focuvia::ui {

class BackupKeyPanel : public QGroupBox {
    Q_OBJECT
public:
    BackupKeyPanel(AppContext& ctx, QWidget* parent = nullptr);
    // Shows the key's state and the setting as the settings file has them.
    void refresh();

private:
    AppContext& ctx_;
    QLabel* state_;
    QCheckBox* encrypt_;
    QPushButton *create_, *print_, *confirm_;
};

}  // namespace focuvia::ui
