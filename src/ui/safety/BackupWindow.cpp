// The backup window.
#include "ui/safety/BackupWindow.h"

#include "safety/backup/Backup.h"
#include "ui/Actions.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace focuvia::ui {

BackupWindow::BackupWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setWindowTitle(QStringLiteral("Copie - inlocuieste baza de date"));
    setObjectName(QStringLiteral("BackupWindow"));
    auto* layout = new QVBoxLayout(this);
    save_ = new QPushButton(QStringLiteral("Salveaza o copie a datelor"), this);
    restore_ = new QPushButton(QStringLiteral("Incarca o salvare anterioara"), this);
    remote_ = new QPushButton(QStringLiteral("Copie / Recupereaza date la Distanta"), this);
    for (QPushButton* b : {save_, restore_, remote_}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(40);
        layout->addWidget(b);
    }
    // Restoring into a working copy that disappears at exit would lose the restore.
    restore_->setEnabled(ctx_.workplace.mode() != Workplace::Mode::Backup);
    connect(save_, &QPushButton::clicked, this, &BackupWindow::saveCopy);
    connect(restore_, &QPushButton::clicked, this, &BackupWindow::restoreSave);
    connect(remote_, &QPushButton::clicked, this, &BackupWindow::remoteCopies);
}

void BackupWindow::saveCopy() {
    // The window stays up under the file dialog: hiding a dialog ends its exec(), and a
    // cancelled choice must leave the operator in this window.
    bool cancelled = false;
    backup::SaveOnDemand(
        ctx_.workplace, ctx_.op,
        [this](const QString& archive) { actions::runAction(actions::kRemoteBackup, ctx_, {{"archive", archive}}); },
        &cancelled);
    if (cancelled) return;  // nothing chosen: back to the other choices
    reject();
}

void BackupWindow::restoreSave() {
    if (ctx_.workplace.mode() == Workplace::Mode::Backup) return;
    hide();
    restored_ = backup::RestoreOnDemand(ctx_.workplace, ctx_.op);
    if (restored_)
        accept();
    else
        reject();
}

void BackupWindow::remoteCopies() {
    hide();
    // A restore from the server ends the program like the local one.
    const QVariant remoteRestored = actions::runAction(actions::kRemoteBackup, ctx_, {});
    restored_ = remoteRestored.isValid() && remoteRestored.toBool();
    if (restored_)
        accept();
    else
        reject();
}

}  // namespace focuvia::ui
