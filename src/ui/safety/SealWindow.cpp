// The month seals window.
#include "ui/safety/SealWindow.h"

#include "applications/seal/Seal.h"
#include "core/Helpers.h"
#include "periods/months/Months.h"
#include "storage/dbf/StorageError.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace focuvia::ui {

// Builds the table, the status line and the buttons, connects them and fills the table once with
// reload(). The table is read-only with single-row selection, because sealSelected() works on the
// current row and takes the month from its first cell.
SealWindow::SealWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setWindowTitle(seal::kSealTitle);
    setObjectName("InchidereLuna");
    auto* root = new QVBoxLayout(this);
    auto* intro = new QLabel(
        "Dupa trimiterea platilor, luna se inchide: cererile si membrii ei primesc un sigiliu.\n"
        "Orice modificare ulterioara cere parola administratorului si ramane in jurnal.\n"
        "Primele cifre ale sigiliului apar pe situatia de plata si in pachetul AJPIS.",
        this);
    root->addWidget(intro);
    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName("Luni");
    table_->setHorizontalHeaderLabels({"Luna", "Stare", "Sigiliu", "Inchisa de"});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(0, 80);
    table_->setColumnWidth(1, 170);
    table_->setColumnWidth(2, 120);
    root->addWidget(table_, 1);
    status_ = new QLabel(this);
    status_->setObjectName("Stare");
    status_->setWordWrap(true);
    root->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    seal_ = new QPushButton("&Inchide luna", this);
    seal_->setObjectName("InchideLuna");
    verify_ = new QPushButton("&Verifica sigiliile", this);
    verify_->setObjectName("VerificaSigilii");
    auto* close = new QPushButton("Inchide", this);
    buttons->addWidget(seal_);
    buttons->addWidget(verify_);
    buttons->addStretch();
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(seal_, &QPushButton::clicked, this, &SealWindow::sealSelected);
    connect(verify_, &QPushButton::clicked, this, &SealWindow::verifyAll);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 380);
    reload();
}

// Rebuilds the rows from the month list and the stored seals, then selects the working month.
void SealWindow::reload() {
    const QString working = months::workingMonth(ctx_.settings);
    QStringList list = months::readMonthList(ctx_.workplace);
    for (const seal::SealEntry& e : seal::storedSeals(ctx_.settings))
        if (!list.contains(e.month)) list << e.month;
    table_->setRowCount(int(list.size()));
    // Row 0 stays selected when the working month is not among the rows.
    int select = 0;
    for (int r = 0; r < list.size(); ++r) {
        // An open month has no stored seal, so its seal and operator cells stay empty.
        const auto e = seal::storedSeal(ctx_.settings, list[r]);
        const QStringList cells{list[r],
                                e ? "inchisa " + e->sealedAt.toString("dd.MM.yyyy HH:mm") : QString("deschisa"),
                                e ? e->printed() : QString(), e ? e->operatorText : QString()};
        for (int c = 0; c < cells.size(); ++c) table_->setItem(r, c, new QTableWidgetItem(cells[c]));
        if (list[r] == working) select = r;
    }
    if (!list.isEmpty()) table_->selectRow(select);
}

void SealWindow::sealSelected() {
    const int row = table_->currentRow();
    // The current row is -1 when nothing is selected, as in an empty table.
    if (row < 0 || !table_->item(row, 0)) {
        ctx_.op.message(seal::kSealTitle, "Alegeti o luna din lista!", BtnOK, KindError);
        return;
    }
    try {
        // The first cell holds the month exactly as reload() wrote it, and MonthKey is built from
        // that text. Changing how the column is displayed would change what is sealed.
        seal::sealWithPassword(ctx_.db, ctx_.workplace, ctx_.settings, ctx_.op, MonthKey(table_->item(row, 0)->text()));
    } catch (const StorageError& e) {
        ctx_.op.message(seal::kSealTitle, e.message(), BtnOK, KindError);
    }
    // Runs after a failure as well, so the table shows what is really stored.
    reload();
    // reload() jumps to the working month, so the chosen row is selected again. Its number still
    // fits, because sealing a month already listed adds no row.
    table_->selectRow(row);
}

// Collects two kinds of problem in one list: months whose check reports a change, and seals that
// cannot be read. One entry of either kind turns the message into an error; with none, it gives
// the number of months checked.
void SealWindow::verifyAll() {
    try {
        QStringList changed;
        int checked = 0;
        for (const seal::SealCheck& c : seal::verifySeals(ctx_.db, ctx_.workplace, ctx_.settings)) {
            ++checked;
            if (c.changed) changed << seal::outsideChangeText(c.month);
        }
        changed += [&] {
            QStringList bad;
            for (const QString& m : seal::damagedSeals(ctx_.settings)) bad << "Sigiliul lunii " + m + " nu se poate citi";
            return bad;
        }();
        const QString text = changed.isEmpty() ? QString::number(checked) + " luni inchise verificate: toate sunt intacte."
                                               : changed.join("\r");
        // The message takes '\r' between lines, while the label needs '\n' to break them.
        status_->setText(QString(text).replace('\r', '\n'));
        ctx_.op.message(seal::kSealTitle, text, BtnOK, changed.isEmpty() ? KindInfo : KindError);
    } catch (const StorageError& e) {
        // The status line keeps the result of the previous check when the storage fails.
        ctx_.op.message(seal::kSealTitle, e.message(), BtnOK, KindError);
    }
}

}  // namespace focuvia::ui
