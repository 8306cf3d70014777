// The edit conflict dialog.
#include "ui/register/ConflictDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace focuvia::regui {

// Lets the user settle an edit conflict field by field and hands the decision back to the caller.
// The constructor builds one table row for each entry of conflict.fields, and run() shows the
// dialog and returns the choice set by the button pressed. The ticks are written into the caller's
// conflict object, which is held by reference and must outlive the dialog.
ConflictDialog::ConflictDialog(reg::EditConflict& conflict, QWidget* parent) : QDialog(parent), conflict_(conflict) {
    setWindowTitle(reg::kConflictTitle);
    setObjectName("ConflictEditare");
    setModal(true);
    auto* root = new QVBoxLayout(this);
    auto* head = new QLabel(conflict.deleted ? "Alt calculator a sters " + conflict.what +
                                                   " dupa ce ati deschis-o.\nNu s-a salvat nimic peste ea."
                                             : "Alt calculator a modificat " + conflict.what +
                                                   " dupa ce ati deschis-o.\nNu s-a salvat nimic peste modificarile lui.",
                            this);
    head->setObjectName("Explicatie");
    root->addWidget(head);
    table_ = new QTableWidget(int(conflict.fields.size()), 5, this);
    table_->setObjectName("Campuri");
    table_->setHorizontalHeaderLabels({"Camp", "Inainte", "Pe alt calculator", "Ale mele", "Pastrez al meu"});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Row r stands for fields[r]. The ticks are read back by the same index, so the table must not
    // be sorted or have rows taken out.
    for (int r = 0; r < int(conflict.fields.size()); ++r) {
        const reg::FieldConflict& f = conflict.fields[size_t(r)];
        // For a deleted record there is no other value to compare with, so each row says so
        // instead.
        const QStringList cells{f.column, f.old, conflict.deleted ? QString("(sters)") : f.theirs, f.mine};
        for (int c = 0; c < cells.size(); ++c) table_->setItem(r, c, new QTableWidgetItem(cells[c]));
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        tick->setCheckState(f.keepMine ? Qt::Checked : Qt::Unchecked);
        table_->setItem(r, 4, tick);
    }
    root->addWidget(table_, 1);
    auto* hint = new QLabel("Bifati campurile in care pastrati valoarea voastra; celelalte raman ca pe celalalt "
                            "calculator.",
                            this);
    hint->setWordWrap(true);
    root->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    theirs_ = new QPushButton(conflict.deleted ? "&Las cererea stearsa" : "Pastrez datele &lor", this);
    theirs_->setObjectName("PastreazaLor");
    mine_ = new QPushButton(conflict.deleted ? "&Salvez datele mele" : "Pastrez ale &mele (bifate)", this);
    mine_->setObjectName("PastreazaMele");
    cancel_ = new QPushButton("&Renunt", this);
    cancel_->setObjectName("Renunt");
    // Enter on a freshly opened dialog therefore decides nothing.
    cancel_->setDefault(true);
    buttons->addWidget(theirs_);
    buttons->addWidget(mine_);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    root->addLayout(buttons);
    connect(theirs_, &QPushButton::clicked, this, [this] {
        choice_ = reg::ConflictChoice::KeepTheirs;
        accept();
    });
    connect(mine_, &QPushButton::clicked, this, [this] {
        choice_ = reg::ConflictChoice::KeepMine;
        // Ticks are copied only on this path; the other two buttons leave keepMine as it arrived.
        for (int r = 0; r < table_->rowCount(); ++r)
            conflict_.fields[size_t(r)].keepMine = table_->item(r, 4)->checkState() == Qt::Checked;
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    resize(720, 320);
}

reg::ConflictChoice ConflictDialog::run() {
    // Reset at each run, so closing the window or pressing Escape counts as Cancel and an earlier
    // choice is not returned again.
    choice_ = reg::ConflictChoice::Cancel;
    exec();
    return choice_;
}

}  // namespace focuvia::regui
