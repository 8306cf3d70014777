/*
 * Checks the working month and lists its problems in a modal table that is refreshed in place.
 * runVerifyMonth makes the first check before it creates the dialog, so a check that does not
 * finish opens no window. A double click leads from the row to the problem at the same index and
 * on to the callback, which runs the editor and then fills the table again. Rows and problems_
 * must therefore keep the same order; sorting the table alone would open the wrong application.
 */
#include "ui/reports/VerifyDialog.h"

#include "periods/months/Months.h"
#include "storage/dbf/StorageError.h"
#include "ui/Actions.h"
#include "ui/reports/AgencyRuns.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace focuvia {

VerifyDialog::VerifyDialog(const QString& monthText, std::function<void(qint64)> openApplication, QWidget* parent)
    : QDialog(parent), openApplication_(std::move(openApplication)) {
    setObjectName("VerificareDateLuna");
    setWindowTitle("Verificare date luna " + monthText);
    auto* layout = new QVBoxLayout(this);
    summary = new QLabel(this);
    summary->setObjectName("Rezumat");
    layout->addWidget(summary);
    table = new QTableWidget(0, 5, this);
    table->setObjectName("Probleme");
    table->setHorizontalHeaderLabels({"Gravitate", "Cererea", "Solicitant", "Camp", "Problema / ce este de facut"});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // With cell editing off, a double click is free to open the application.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);
    auto* hint = new QLabel("Dublu clic pe o linie deschide cererea pentru modificare.", this);
    layout->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    closeButton = new QPushButton("&Inchide", this);
    closeButton->setObjectName("Inchide");
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { lineDoubleClicked(row); });
    resize(900, 480);
}

void VerifyDialog::setProblems(const std::vector<verify::Problem>& problems) {
    // Can be called again while the dialog is shown: setRowCount drops surplus rows and setItem
    // deletes the item it replaces.
    problems_ = problems;
    table->setRowCount(int(problems_.size()));
    for (int i = 0; i < int(problems_.size()); ++i) {
        const verify::Problem& p = problems_[size_t(i)];
        // Two numbers are in play: nrCere is the one shown, nrcrt the one handed to the editor. A
        // problem with nrcrt 0 has no application and shows "luna" instead.
        const QStringList cells{verify::severityText(p.severity), p.nrcrt ? QString::number(p.nrCere) : QString("luna"),
                                p.applicant, p.field, p.text};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (p.severity == verify::Severity::Error && c == 0) item->setForeground(Qt::red);
            table->setItem(i, c, item);
        }
    }
    table->resizeColumnsToContents();
    const int errors = verify::errorCount(problems_);
    // Whatever is not an error counts as a warning: 5 problems with 2 errors give "2 erori, 3
    // atentionari".
    const int warnings = int(problems_.size()) - errors;
    summary->setText(problems_.empty() ? QString("Nu am gasit nicio problema.")
                                       : QString("%1 erori, %2 atentionari").arg(errors).arg(warnings));
}

void VerifyDialog::lineDoubleClicked(int row) {
    if (row < 0 || row >= int(problems_.size())) return;
    // Copied before the call, because the callback can reach setProblems, which replaces problems_
    // while this method is still running.
    const qint64 nrcrt = problems_[size_t(row)].nrcrt;
    if (nrcrt > 0 && openApplication_) openApplication_(nrcrt);
}

void runVerifyMonth(AppContext& ctx) {
    const QString title = "Verificare date luna";
    const verify::Input in = verify::monthInput(ctx.settings);
    if (in.monthKey <= 0) {
        ctx.op.message(title, "\rAlegeti mai intai o luna de la butonul Perioada!", BtnOK, KindError);
        return;
    }
    std::vector<verify::Problem> problems;
    // Tells a finished check that found nothing from one that broke off; the list is empty in both
    // cases.
    bool read = false;
    runGuarded(ctx, title, [&] {
        problems = verify::verifyMonth(ctx.db, ctx.workplace, in);
        read = true;
    });
    if (!read) return;
    // The callback needs the dialog it is itself passed to, so it goes through this pointer, set
    // right after construction. Double clicks arrive only during exec(), when it is no longer
    // null.
    VerifyDialog* shown = nullptr;
    VerifyDialog dlg(months::workingMonth(ctx.settings), [&](qint64 nrcrt) {
        // The result is not used: the month is checked again whether or not something was changed.
        // If that check breaks off, the old list stays.
        actions::runAction(actions::kEditApplication, ctx, {{"nrcrt", nrcrt}});
        // The corrections show at once: the month is checked again.
        runGuarded(ctx, title, [&] { shown->setProblems(verify::verifyMonth(ctx.db, ctx.workplace, in)); });
    }, ctx.mainWindow);
    shown = &dlg;
    dlg.setProblems(problems);
    dlg.exec();
}

}  // namespace focuvia
