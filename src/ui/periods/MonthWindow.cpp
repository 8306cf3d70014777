// The month window and the add-month dialog.
#include "ui/periods/MonthWindow.h"

#include "ui/Actions.h"
#include "ui/fields/NumericEdit.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace focuvia {

// Shows the working-month window and the small dialog that adds a month to it. MonthWindow holds
// the widgets, while model_ keeps the month list and the selection and carries out adding,
// deleting and saving. Button clicks go to the model, and refill copies its list and selection
// back to the combo box after a successful change. Two hooks tie the parts together: askNewMonth
// gets a month text from AddMonthDialog, and onWorkingMonth passes the model's news on to the
// application context.
AddMonthDialog::AddMonthDialog(Operator& op, int currentYear, QWidget* parent)
    : QDialog(parent), op_(op), currentYear_(currentYear) {
    setWindowTitle("Adaugare Luna");
    setObjectName("AdaugLunaF");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Luna", this));
    month_ = new QComboBox(this);
    month_->setObjectName("Luna");
    for (int m = 1; m <= 12; ++m) month_->addItem(QString::number(m).rightJustified(2, '0'));
    month_->setCurrentIndex(0);
    row->addWidget(month_);
    row->addWidget(new QLabel("Anul", this));
    year_ = new NumericEdit(9999, 4, this);
    year_->setObjectName("AnulL");
    year_->setText(QString::number(currentYear));
    row->addWidget(year_);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    add_ = new QPushButton("&Adauga", this);
    add_->setObjectName("Adauga");
    add_->setDefault(true);
    auto* cancel = new QPushButton("&Renunta", this);
    cancel->setObjectName("Renunta");
    buttons->addWidget(add_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(add_, &QPushButton::clicked, this, &AddMonthDialog::addClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void AddMonthDialog::addClicked() {
    // The combo box counts from 0 and months from 1, so the entry "03" at index 2 is passed as 3.
    // The year goes as text, and no result means it was refused: the hint is shown and the dialog
    // stays open.
    const auto text = months::newMonthText(month_->currentIndex() + 1, year_->text(), currentYear_);
    if (!text) {
        op_.problemHint(months::kBadYearHint, year_);
        return;
    }
    result_ = *text;
    accept();
}

MonthWindow::MonthWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), model_(ctx.workplace, ctx.settings, ctx.db, ctx.op) {
    setWindowTitle("Perioada in lucru");
    setObjectName("PerioadaLucruF");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Luna in lucru", this));
    list_ = new QComboBox(this);
    list_->setObjectName("LunaLucruC");
    layout->addWidget(list_);
    auto* row1 = new QHBoxLayout;
    add_ = new QPushButton("&Adauga luna", this);
    add_->setObjectName("AdaugaLuna");
    delete_ = new QPushButton("&Sterge luna", this);
    delete_->setObjectName("StergeLuna");
    row1->addWidget(add_);
    row1->addWidget(delete_);
    layout->addLayout(row1);
    import_ = new QPushButton("Import dosare din VMG sau ASF", this);
    import_->setObjectName("ImportDosare");
    layout->addWidget(import_);
    auto* row2 = new QHBoxLayout;
    cancel_ = new QPushButton("&Renunta si inchide", this);
    cancel_->setObjectName("Renunta");
    save_ = new QPushButton("&Memoreaza si inchide", this);
    save_->setObjectName("Memoreaza");
    row2->addWidget(cancel_);
    row2->addWidget(save_);
    layout->addLayout(row2);

    importMenu_ = new QMenu(this);
    QAction* vmg = importMenu_->addAction("Import din VMG");
    QAction* asf = importMenu_->addAction("Import din ASF");
    connect(vmg, &QAction::triggered, this,
            [this] { actions::runAction(actions::kImportMenu, ctx_, {{"kind", QStringLiteral("VMG")}}); });
    connect(asf, &QAction::triggered, this,
            [this] { actions::runAction(actions::kImportMenu, ctx_, {{"kind", QStringLiteral("ASF")}}); });
    // The menu opens just below the button, at its lower left corner. popup() returns at once, and
    // the chosen entry arrives later through its triggered signal.
    connect(import_, &QPushButton::clicked, this,
            [this] { importMenu_->popup(import_->mapToGlobal(QPoint(0, import_->height()))); });

    // A cancelled dialog gives an empty string, which addClicked takes as no month to add.
    askNewMonth = [this] {
        AddMonthDialog dlg(ctx_.op, QDate::currentDate().year(), this);
        return dlg.exec() == QDialog::Accepted ? dlg.result() : QString();
    };
    model_.onWorkingMonth = [this](const QString& month) {
        // The callback is optional, so it is tested before the call.
        if (ctx_.workingMonthChanged) ctx_.workingMonthChanged(month);
    };
    connect(add_, &QPushButton::clicked, this, &MonthWindow::addClicked);
    connect(delete_, &QPushButton::clicked, this, &MonthWindow::deleteClicked);
    connect(save_, &QPushButton::clicked, this, &MonthWindow::saveClicked);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Each choice in the list reaches the model at once, which is why deleteClicked and
    // saveClicked pass no index.
    connect(list_, &QComboBox::currentIndexChanged, this, [this](int i) { model_.select(i); });

    // The model is opened before the first refill, which reads its list and selection.
    model_.open();
    refill();
}

void MonthWindow::refill() {
    // Without the blocker, clear() and addItems() would emit currentIndexChanged with -1 and then
    // 0, and the lambda on that signal would pass both to model_.select(). A selection of 3 could
    // then be gone before selected() is read below.
    const QSignalBlocker block(list_);
    list_->clear();
    list_->addItems(model_.list());
    list_->setCurrentIndex(model_.selected());
}

void MonthWindow::addClicked() {
    const QString month = askNewMonth ? askNewMonth() : QString();
    if (month.isEmpty()) return;
    // Refilled only when the model reports success, so a month it turns down leaves the shown list
    // and selection as they were.
    if (model_.addMonth(month, list_)) refill();
}

void MonthWindow::deleteClicked() {
    if (model_.deleteSelected(delete_)) refill();
}

void MonthWindow::saveClicked() {
    // The window closes only when the model reports success; otherwise it stays open with the
    // current selection.
    if (model_.saveAndClose()) accept();
}

void showMonthWindow(AppContext& ctx) {
    MonthWindow w(ctx, ctx.mainWindow);
    w.exec();
}

}  // namespace focuvia
