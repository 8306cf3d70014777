/*
 * Runs two supplier reports and the dialog that gathers the options of the second. Both runs pass
 * the same gates in order: preconditions, verification of the month, choice of a folder,
 * preparation of that folder, and only then the build inside runGuarded. A refusal or a cancel at
 * one gate returns before the later steps start. The E-On run also asks for the supplier name and
 * the postal codes, before the folder.
 */
#include "ui/reports/SupplierDialogs.h"

#include "core/Helpers.h"
#include "periods/months/Months.h"
#include "ui/fields/FolderChooser.h"
#include "ui/reports/AgencyRuns.h"
#include "ui/reports/ChooseButtons.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace focuvia {

SelEonDialog::SelEonDialog(Operator& op, const QStringList& suppliers, const QList<suppliers::PostalCode>& codes,
                           QWidget* parent)
    : QDialog(parent), op_(op) {
    setWindowTitle("Raport E-ON Gaz Targu Mures");
    furnG_ = new QComboBox(this);
    furnG_->setObjectName("FurnG");
    furnG_->addItems(suppliers);
    // Nothing is preselected: with index -1 currentText() is empty until the operator picks a
    // name, and chooseClicked passes that empty text to the check.
    furnG_->setCurrentIndex(-1);
    furnG_->installEventFilter(this);
    grid_ = new QTableWidget(int(codes.size()), 2, this);
    grid_->setObjectName("Grid");
    grid_->setHorizontalHeaderLabels({"Localitatea", "Cod postal"});
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int r = 0; r < codes.size(); ++r) {
        auto* loc = new QTableWidgetItem(codes[r].locality);
        // The locality identifies the row, so only the code beside it can be edited. Clearing this
        // single flag keeps the item's other default flags, such as being selectable.
        loc->setFlags(loc->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(r, 0, loc);
        grid_->setItem(r, 1, new QTableWidgetItem(codes[r].code));
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Ce denumire ati dat pentru E-ON Gaz Targu Mures ?", this));
    layout->addWidget(furnG_);
    layout->addWidget(new QLabel("( Daca ati dat mai multe denumiri, corectati in Cereri! )", this));
    layout->addWidget(new QLabel("Coduri postale", this));
    layout->addWidget(grid_);
    choose_ = addChooseButtons(this, layout);
    connect(choose_, &QPushButton::clicked, this, &SelEonDialog::chooseClicked);
    resize(560, 420);
    furnG_->setFocus();
}

QList<suppliers::PostalCode> SelEonDialog::codes() const {
    QList<suppliers::PostalCode> out;
    // Column 0 needs no null check because the constructor puts an item in each row. A code is cut
    // to 10 characters: one of 12 loses its last two. The list keeps the grid's row order, which
    // lets chooseClicked use the row of a refusal as a grid row.
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const QTableWidgetItem* code = grid_->item(r, 1);
        out << suppliers::PostalCode{grid_->item(r, 0)->text(), (code ? code->text() : QString()).left(10)};
    }
    return out;
}

bool SelEonDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == furnG_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter, on the main keys or the keypad, moves on to the next field. Returning true ends
        // the event here; otherwise it could reach the dialog and press its default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SelEonDialog::chooseClicked() {
    // A code being typed was committed when the focus left its editor for the button.
    const auto refusal = suppliers::checkEonChoice(furnG_->currentText(), codes());
    if (refusal) {
        if (refusal->field == "FurnG") {
            op_.problemHint(refusal->text, furnG_);
        } else {
            // The refused code's cell becomes current before the message, so the operator comes
            // back to the row to correct. The dialog stays open until a choice passes the check.
            grid_->setCurrentCell(refusal->row, 1);
            op_.problemHint(refusal->text, grid_);
        }
        return;
    }
    accept();
}

std::optional<QString> selectEonOptions(AppContext& ctx, int monthKey) {
    SelEonDialog dlg(ctx.op, suppliers::eonSupplierChoices(ctx.db, ctx.workplace, monthKey),
                     suppliers::monthPostalCodes(ctx.db, ctx.workplace, ctx.settings, monthKey), ctx.mainWindow);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    // Stored as soon as the dialog is accepted, so the typed codes are kept even if the operator
    // then cancels the choice of folder.
    suppliers::storePostalCodes(ctx.settings, dlg.codes());
    return dlg.supplier()->currentText();
}

void runSuppliersAjpis(AppContext& ctx) {
    if (!reportPreconditions(ctx, "Raport Furnizori")) return;
    if (!verifiedBeforeReport(ctx, "Raport Furnizori")) return;
    const auto chosen = chooseFolder(ctx.mainWindow, "Alegeti directorul unde punem Raportul", QString());
    if (!chosen) return;
    const auto folder = agency::prepareReportFolder(ctx.op, *chosen, "Raport Furnizori", suppliers::kAjpisFolder);
    if (!folder) return;
    runGuarded(ctx, "Raport Furnizori", [&] {
        suppliers::PackageInput in;
        in.monthText = months::workingMonth(ctx.settings);
        in.monthKey = MonthKey(in.monthText);
        in.reportFolder = *folder;
        suppliers::buildSupplierPackage(ctx.db, ctx.workplace, ctx.settings, ctx.op, in);
    });
}

void runSuppliersEon(AppContext& ctx) {
    if (!reportPreconditions(ctx, "Raport E-ON")) return;
    if (!verifiedBeforeReport(ctx, "Raport E-ON")) return;
    // Read once and used for the dialog as well as the build, so the codes and the workbooks
    // concern the same month.
    const QString month = months::workingMonth(ctx.settings);
    const int key = MonthKey(month);
    std::optional<QString> supplier;
    // The dialog reads its lists from the database, hence the guard. If the lambda does not
    // finish, supplier stays empty and the run ends on the next line, just as after a cancel.
    runGuarded(ctx, "Raport E-ON", [&] { supplier = selectEonOptions(ctx, key); });
    if (!supplier) return;
    const auto chosen = chooseFolder(ctx.mainWindow, "Alegeti directorul unde punem Raportul E-On", QString());
    if (!chosen) return;
    const auto folder = agency::prepareReportFolder(ctx.op, *chosen, "Raport E-ON", suppliers::kEonFolder);
    if (!folder) return;
    runGuarded(ctx, "Raport E-On Gaz", [&] {
        suppliers::EonInput in;
        in.monthText = month;
        in.monthKey = key;
        in.reportFolder = *folder;
        in.supplier = *supplier;
        suppliers::buildEonWorkbooks(ctx.db, ctx.workplace, ctx.settings, ctx.op, in);
    });
}

}  // namespace focuvia
