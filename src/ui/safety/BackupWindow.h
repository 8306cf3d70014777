// "Copie - inlocuieste baza de date": saving a copy of the data, restoring an earlier
// save, and the remote copies. The flows themselves live in safety/backup.
#pragma once

#include "ui/AppContext.h"

#include <QDialog>

class QPushButton;

namespace focuvia::ui {

class BackupWindow : public QDialog {
    Q_OBJECT
public:
    explicit BackupWindow(AppContext& ctx, QWidget* parent = nullptr);
    // Whether data were restored (the program must then end).
    bool restored() const { return restored_; }

    QPushButton* saveButton() const { return save_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* remoteButton() const { return remote_; }

private:
    void saveCopy();
    void restoreSave();
    void remoteCopies();

    AppContext& ctx_;
    bool restored_ = false;
    QPushButton *save_, *restore_, *remote_;
};

}  // namespace focuvia::ui
