// The change-log viewer.
#include "ui/shell/HistoryWindow.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "storage/ChangeLog.h"

namespace focuvia::ui {

// Builds the log viewer, then fills its grid with a table that load() reads. Each entry of the
// combo box carries its own table as item data, so choosing an entry hands that data straight to
// load(), which replaces the grid's rows. The constructor runs the first load itself, so a failing
// query can throw from the constructor, before any exec().
HistoryWindow::HistoryWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("Istoric");
    setWindowTitle("Istoric modificari date");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    auto* band = new QLabel("Ultimele actiuni facute in program", this);
    band->setAlignment(Qt::AlignCenter);
    band->setStyleSheet(
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1d4f8c, stop:1 #5b93d6);"
        "color: white; font-weight: bold; font-size: 11pt; padding: 8px; border-radius: 4px;");
    layout->addWidget(band);

    // The common heading "Data si ora" above the first two columns.
    auto* heads = new QWidget(this);
    auto* headLayout = new QHBoxLayout(heads);
    headLayout->setContentsMargins(0, 0, 0, 0);
    headLayout->setSpacing(0);
    auto* common = new QLabel("Data si ora", heads);
    common->setAlignment(Qt::AlignCenter);
    common->setStyleSheet("background: #e4e9f0; border: 1px solid #c3cad4; font-weight: bold; padding: 2px;");
    headLayout->addWidget(common);
    headLayout->addStretch();
    layout->addWidget(heads);

    grid_ = new QTableWidget(this);
    grid_->setObjectName("Grid");
    grid_->setColumnCount(4);
    grid_->setHorizontalHeaderLabels({"Data", "Ora", "Actiunea", "Operator"});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setVisible(false);
    grid_->verticalHeader()->setDefaultSectionSize(22);
    grid_->setAlternatingRowColors(true);
    grid_->setColumnWidth(0, 90);
    grid_->setColumnWidth(1, 80);
    grid_->setColumnWidth(3, 170);
    // "Actiunea" takes whatever width the three other columns leave, so widening the window gives
    // the room to the action text.
    grid_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(grid_, 1);
    // The heading must span exactly the first two columns: at the start 90 + 80 = 170 pixels plus
    // the grid's frame. No row header has to be added, since it is hidden.
    auto syncHeading = [this, common] {
        common->setFixedWidth(grid_->columnWidth(0) + grid_->columnWidth(1) + grid_->frameWidth());
    };
    connect(grid_->horizontalHeader(), &QHeaderView::sectionResized, this, syncHeading);
    // The column widths were set before the signal was connected, so the first sync is made by
    // hand.
    syncHeading();

    auto* buttons = new QHBoxLayout;
    // Entries trimmed from the log are kept in an archive per year.
    year_ = new QComboBox(this);
    year_->setObjectName("Anul");
    year_->addItem("Ultimele actiuni", ctx.workplace.table("Log"));
    // The data must be something load() can pass to Database::table, as for the current log above.
    for (int y : LogArchiveYears(ctx.workplace)) year_->addItem("Arhiva " + QString::number(y), LogArchivePath(ctx.workplace, y));
    buttons->addWidget(new QLabel("Jurnal:", this));
    buttons->addWidget(year_);
    buttons->addStretch();
    auto* close = new QPushButton("&Inchide", this);
    close->setObjectName("Inchide");
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Connected after the entries are added: the first addItem already changes the current index
    // and would otherwise start a load of its own.
    connect(year_, &QComboBox::currentIndexChanged, this, [this] { load(year_->currentData().toString()); });
    load(ctx.workplace.table("Log"));
    resize(820, 520);
}

void HistoryWindow::load(const QString& table) {
    // Ascending IDLOG puts the highest id in the last row, which is the one selected below.
    const ResultSet rows = ctx_.db.query("SELECT * FROM " + Database::table(table) + " ORDER BY IDLOG");
    grid_->clearContents();
    grid_->setRowCount(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QDate date = QDate::fromString(rows.text(r, "DATAL"), Qt::ISODate);
        // An ISO date such as 2024-03-05 is shown as 05.03.2024; text that does not parse is shown
        // as stored, so no entry loses its date.
        const QString cells[4] = {date.isValid() ? date.toString("dd.MM.yyyy") : rows.text(r, "DATAL"),
                                  rows.text(r, "ORA"), rows.text(r, "ACTIUNE"), rows.text(r, "UTILIZATOR")};
        for (int c = 0; c < 4; ++c) grid_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // An empty table has no last row to select; with 40 entries the selected row is 39.
    if (rows.rowCount() > 0) {
        grid_->selectRow(rows.rowCount() - 1);
        grid_->scrollToBottom();
    }
}

}  // namespace focuvia::ui
