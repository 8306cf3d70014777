/*
 * Collects the transfer date, the row selection and the target folder of a treasury report, then
 * builds its package. createClicked accepts the dialog only when both the selection and the folder
 * are settled, so runTreasury finds a complete set of values after exec(). The build starts once
 * the dialog has closed, and the storage, workbook and RTF errors it throws end as messages.
 */
#include "ui/reports/TreasuryDialog.h"

#include "core/Helpers.h"
#include "documents/rtf/RTFReplace.h"
#include "periods/months/Months.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "ui/fields/FolderChooser.h"
#include "ui/reports/AgencyRuns.h"
#include "ui/reports/StatementSelectDialog.h"
#include "ui/shell/MainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace focuvia {

namespace {
// Returns a reference, so the same function serves for reading the folder and for assigning it.
QString& previousFolder() {
    static QString folder;  // the report folder of the previous run
    return folder;
}
}  // namespace

TreasuryDialog::TreasuryDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setWindowTitle("Raport trezorerie");
    dataVirarii_ = new QDateEdit(QDate::currentDate(), this);
    dataVirarii_->setObjectName("DataVirarii");
    dataVirarii_->setDisplayFormat("dd.MM.yyyy");
    dataVirarii_->setCalendarPopup(true);
    suplim_ = new QLabel(treasury::kSuplim, this);
    suplim_->setObjectName("Suplim");
    suplim2_ = new QLabel(treasury::kSuplim2, this);
    suplim2_->setObjectName("Suplim2");
    create_ = new QPushButton("Creaza Raport", this);
    auto* cancel = new QPushButton("Renunt", this);
    auto* layout = new QVBoxLayout(this);
    auto* date = new QHBoxLayout;
    date->addWidget(new QLabel("Data virarii", this));
    date->addWidget(dataVirarii_);
    date->addStretch();
    layout->addLayout(date);
    layout->addWidget(suplim_);
    layout->addWidget(suplim2_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(create_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(create_, &QPushButton::clicked, this, &TreasuryDialog::createClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The working month is looked up when the selection is asked for, not when the dialog is
    // built. Passing false hides the month panel and leaves CONST/PERSTAT neither read nor
    // written.
    askSelection = [this] {
        return selectStatementRows(ctx_.db, ctx_.workplace, ctx_.settings, MonthKey(months::workingMonth(ctx_.settings)),
                                   false, this);
    };
    askFolder = [this](const QString& start) { return chooseFolder(this, "Unde punem Raportarea?", start); };
}

void TreasuryDialog::createClicked() {
    const auto sel = askSelection();
    if (!sel) return;
    const QString prev = previousFolder();
    // Starts one level above the previous report folder: after /a/b the chooser gets /a. On the
    // first run, or when that folder is gone, it gets an empty start.
    const auto chosen = askFolder(QFileInfo(prev).isDir() ? QFileInfo(prev).absolutePath() : QString());
    if (!chosen) return;
    const auto folder = treasury::prepareFolder(ctx_.op, *chosen);
    if (!folder) return;
    // Nothing is stored until all three steps have succeeded. A cancel at one of them leaves the
    // dialog open with its earlier values, and the button can be pressed again.
    selection_ = *sel;
    folder_ = *folder;
    previousFolder() = folder_;
    accept();
}

void runTreasury(AppContext& ctx) {
    if (!reportPreconditions(ctx, treasury::kTitle)) {
        // The cast gives null when the main window is absent or of another type; the run then
        // simply ends.
        if (auto* main = qobject_cast<ui::MainWindow*>(ctx.mainWindow)) main->pressAdministration();
        return;
    }
    if (!verifiedBeforeReport(ctx, treasury::kTitle)) return;
    TreasuryDialog dlg(ctx, ctx.mainWindow);
    if (dlg.exec() != QDialog::Accepted) return;
    try {
        treasury::Input in;
        in.monthKey = MonthKey(months::workingMonth(ctx.settings));
        in.transfer = dlg.transferDate()->date();
        in.selection = dlg.selection();
        in.reportFolder = dlg.reportFolder();
        treasury::buildTreasuryPackage(ctx.db, ctx.workplace, ctx.settings, ctx.op, in);
    } catch (const XlsxError& e) {
        // The build may break off while its progress is showing, so that is hidden before the
        // message appears. Exceptions of other types pass on to the caller.
        ctx.op.progressHide();
        showError(ctx.op, treasury::kTitle, e.message());
    } catch (const StorageError& e) {
        ctx.op.progressHide();
        showError(ctx.op, treasury::kTitle, e.message());
    } catch (const RtfError& e) {
        ctx.op.progressHide();
        showError(ctx.op, treasury::kTitle, e.message());
    }
}

}  // namespace focuvia
