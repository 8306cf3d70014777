// The register window.
#include "ui/register/RegisterWindow.h"

#include "periods/copy/MonthCopy.h"
#include "periods/months/Months.h"
#include "ui/Actions.h"
#include "ui/periods/MonthPicker.h"
#include "ui/register/ApplicationEditorDialog.h"
#include "ui/register/ExportDialog.h"
#include "ui/register/RegisterDialogs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSettings>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace focuvia::regui {

using namespace focuvia::reg;

// The function-local static is built on the first call and lives until the program ends. Each
// register window built in the run hands this same object to its editor, so what is kept there
// outlives the window.
reg::EditorMemory& editorMemory() {
    static EditorMemory memory;
    return memory;
}

// The month is handed over as a callback, not as a text. It is read from the settings at each
// call, so an environment that lives as long as a window still follows a change of the working
// month. The callback holds a pointer to ctx.settings, so ctx must outlive the environment.
reg::RegisterEnv registerEnv(AppContext& ctx) {
    const Settings* s = &ctx.settings;
    return RegisterEnv{ctx.db, ctx.workplace, ctx.settings, ctx.op, [s] { return months::workingMonth(*s); }};
}

// ---- Model ------------------------------------------------------------------------------

int RegisterModel::columnCount(const QModelIndex& parent) const {
    // A valid parent asks for the children of a cell. A flat table has none, so the answer there
    // must be 0.
    return parent.isValid() ? 0 : int(gridColumns().size());
}

QVariant RegisterModel::data(const QModelIndex& index, int role) const {
    // The list can shrink before refresh() tells the view, as after a search or a deletion. An
    // index from before that change may then point past the last row, and it gets an empty value
    // instead of reaching into the list.
    if (!index.isValid() || index.row() >= list_.count()) return {};
    const GridColumn& c = gridColumns().at(size_t(index.column()));
    if (role == Qt::DisplayRole) return list_.cellText(index.row(), index.column());
    // cellText() gives text even for numbers, and the view would align text to the left, so
    // numeric columns have to ask for the right side here.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((c.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    return {};
}

QVariant RegisterModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= int(gridColumns().size())) return {};
    const GridColumn& c = gridColumns().at(size_t(section));
    if (role == Qt::DisplayRole) {
        // The title has two lines, the band and then the caption. The line break stays even when
        // the band is empty: the first line is then blank and the caption still begins on the
        // second, level with its neighbours.
        const QString band = QString::fromLatin1(c.band);
        return (band.isEmpty() ? QString() : band) + "\n" + c.caption();
    }
    // The tooltip shows the column's internal name, the same one that sortClicked() sorts by and
    // that keys the stored width.
    if (role == Qt::ToolTipRole) return QString::fromLatin1(c.name);
    return {};
}

// ---- Window -----------------------------------------------------------------------------

namespace {
constexpr int kColumnSampleRows = 200;
constexpr const char* kColumnWidthsGroup = "register/columns";
}  // namespace

// Members are initialised in the order the class declares them, so env_ must stay declared before
// list_, which is built from it. The model keeps a reference to list_ and no rows of its own: each
// change of the list has to be followed by model_->refresh().
RegisterWindow::RegisterWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), env_(registerEnv(ctx)), list_(env_) {
    setObjectName("RegisterWindow");
    setWindowTitle("Lista Cereri");
    model_ = new RegisterModel(list_, this);
    grid = new QTableView(this);
    grid->setObjectName("Grid");
    grid->setModel(model_);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The filter sees the keys before the table does, which lets Enter open the selected
    // application.
    grid->installEventFilter(this);

    search = new QLineEdit(this);
    search->setObjectName("Cauta");
    search->setMaximumWidth(260);
    total = new QLabel(this);
    total->setObjectName("Total");

    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter typed in the
        // search field would then press one of them.
        b->setAutoDefault(false);
        return b;
    };
    adauga = button("&Adauga cerere", "Adauga");
    modifica = button("&Modifica cerere", "Modifica");
    sterge = button("&Sterge cerere", "Sterge");
    nrLuni = button("Modifica Nr.luni ajutor", "NrLuni");
    exporta = button("E&xporta tabel", "Exporta");
    copiaza = button("Adau&ga cereri din alta luna", "Copiaza");
    stergeAlta = button("Sterge cereri din alta luna", "StergeAlta");
    numeroteaza = button("&Numeroteaza dispozitiile", "Numeroteaza");
    dataCereri = button("Modifica &Data cereri", "DataCereri");
    dispozitii = button("Listeaza Dispozitii", "Dispozitii");
    listeazaCerere = button("Listeaza cerere", "ListeazaCerere");
    referate = button("Listeaza Re&ferate", "Referate");
    ancheteAdauga = button("Adauga", "AncheteAdauga");
    ancheteSterge = button("Sterge", "AncheteSterge");
    ancheteArata = button("Arata", "AncheteArata");
    situatiePlati = button("Situatie Plati", "SituatiePlati");
    exportDbf = button("Export DBF persoane", "ExportDbf");

    // One menu of the five listings: the single disposition and the four separate ones.
    auto* dispMenu = new QMenu(this);
    dispMenu->addAction("Dispozitie Unica de Stabilire", this, [this] { runOther(actions::kDispositionSingle); });
    const std::pair<const char*, const char*> separate[] = {{"Dispozitie de Stabilire Separata", "APROBAT"},
                                                            {"Dispozitie de Modificare", "MODIFICAT"},
                                                            {"Dispozitie de Incetare", "INCETAT"},
                                                            {"Dispozitie de Respingere", "RESPINS"}};
    // The entries differ only in the kind passed to one shared action. kind is captured as a
    // QString of its own because the lambda runs long after the loop has ended.
    for (const auto& [text, kind] : separate)
        dispMenu->addAction(text, this, [this, kind = QString(kind)] {
            runOther(actions::kDispositionsSeparate, {{"kind", kind}});
        });
    // A button with a menu opens it when pressed, so dispozitii and listeazaCerere have no clicked
    // connection below; their menu entries start the actions.
    dispozitii->setMenu(dispMenu);
    auto* formMenu = new QMenu(this);
    formMenu->addAction("Cerere completa", this,
                        [this] { runOther(actions::kApplicationForm, {{"short", false}}, true); });
    formMenu->addAction("Cerere scurta", this, [this] { runOther(actions::kApplicationForm, {{"short", true}}, true); });
    listeazaCerere->setMenu(formMenu);

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {adauga, modifica, sterge}) side->addWidget(b);
    side->addSpacing(8);
    for (QPushButton* b : {nrLuni, exporta, copiaza, stergeAlta}) side->addWidget(b);
    side->addSpacing(8);
    for (QPushButton* b : {numeroteaza, dataCereri, dispozitii, listeazaCerere, referate}) side->addWidget(b);
    auto* inquiries = new QGroupBox("Anchete", this);
    auto* il = new QHBoxLayout(inquiries);
    il->setContentsMargins(4, 4, 4, 4);
    for (QPushButton* b : {ancheteAdauga, ancheteSterge, ancheteArata}) il->addWidget(b);
    side->addWidget(inquiries);
    side->addSpacing(8);
    side->addWidget(situatiePlati);
    side->addWidget(exportDbf);
    side->addStretch();

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Total cereri", this));
    bottom->addWidget(total);
    bottom->addSpacing(30);
    bottom->addWidget(new QLabel("Cauta Solicitant", this));
    bottom->addWidget(search);
    bottom->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(grid, 1);
    left->addLayout(bottom);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(side);

    // One editor dialog serves all the additions and changes made from this window, so openNew()
    // or openExisting() must run before its contents are written.
    editor_ = new ApplicationEditorDialog(env_, editorMemory(), this);

    connect(adauga, &QPushButton::clicked, this, &RegisterWindow::addClicked);
    connect(modifica, &QPushButton::clicked, this, &RegisterWindow::changeClicked);
    connect(sterge, &QPushButton::clicked, this, &RegisterWindow::deleteClicked);
    connect(nrLuni, &QPushButton::clicked, this, &RegisterWindow::monthsClicked);
    connect(exporta, &QPushButton::clicked, this, &RegisterWindow::exportClicked);
    connect(copiaza, &QPushButton::clicked, this, &RegisterWindow::copyClicked);
    connect(stergeAlta, &QPushButton::clicked, this, &RegisterWindow::deleteAlsoClicked);
    connect(numeroteaza, &QPushButton::clicked, this, [this] { runOther(actions::kNumberDispositions); });
    connect(dataCereri, &QPushButton::clicked, this, [this] { runOther(actions::kNumberDates); });
    connect(referate, &QPushButton::clicked, this, [this] { runOther(actions::kReferats); });
    connect(ancheteAdauga, &QPushButton::clicked, this,
            [this] { runOther(actions::kSocialInquiry, {{"mode", "add"}}, true); });
    connect(ancheteSterge, &QPushButton::clicked, this,
            [this] { runOther(actions::kSocialInquiry, {{"mode", "delete"}}, true); });
    connect(ancheteArata, &QPushButton::clicked, this,
            [this] { runOther(actions::kSocialInquiry, {{"mode", "show"}}, true); });
    connect(situatiePlati, &QPushButton::clicked, this, [this] { runOther(actions::kPaymentStatement); });
    connect(exportDbf, &QPushButton::clicked, this, [this] { runOther(actions::kPersonsDbf); });
    connect(grid, &QTableView::doubleClicked, this, [this] { changeClicked(); });
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &RegisterWindow::sortClicked);
    connect(search, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Filtering renumbers the rows, so the selection is carried over by NRCRT. If row 7 holds
        // application 431 and the filter leaves it at row 2, row 2 is selected. If the filter
        // drops it, the first row is taken, or none when nothing matches.
        const int row = selectedRow();
        const qint64 id = row >= 0 ? list_.nrcrt(row) : -1;
        list_.setSearch(t);
        model_->refresh();
        if (id >= 0 && list_.indexOf(id) >= 0) selectNrcrt(id);
        else selectRow(list_.count() > 0 ? 0 : -1);
        updateState();
    });
    // setModel() created this selection model, so the connection has to come after it. Another
    // setModel() call would bring a new selection model without this connection.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { updateState(); });

    // A storage error is shown here and does not leave the constructor, so the window still opens
    // with whatever the list holds.
    try {
        list_.reload();
    } catch (const StorageError& e) {
        showError(e);
    }
    model_->refresh();
    grid->horizontalHeader()->setMinimumSectionSize(40);
    // The widths are measured on a sample of rows, not the whole month: thousands of rows
    // would slow the opening.
    grid->horizontalHeader()->setResizeContentsPrecision(kColumnSampleRows);
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, &RegisterWindow::columnResized);
    selectRow(list_.count() > 0 ? 0 : -1);
    updateState();
    // Within 1280 x 720 with the frame: the office's 1366 x 768 screens, also at 125 %.
    resize(1260, 670);
}

// Show events come again whenever a hidden window is shown, so columnsFitted_ limits the fitting
// to the first one and later shows keep the current widths.
void RegisterWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Measured once shown: before, the style's fonts and metrics are not the final ones
    // and the columns came out as narrow as their titles ("21.12....").
    if (!columnsFitted_) fitColumns();
}

void RegisterWindow::fitColumns() {
    // Both the measuring and the stored widths make the header emit sectionResized. While the flag
    // is set columnResized() ignores it, otherwise measured widths would be saved as if the
    // operator had chosen them.
    fitting_ = true;
    ensurePolished();
    grid->resizeColumnsToContents();
    QSettings s;
    s.beginGroup(kColumnWidthsGroup);
    for (int c = 0; c < model_->columnCount(); ++c) {
        // A column without a stored width reads as 0, which is below the minimum of 40 set in the
        // constructor, so its measured width stays. A stored 120 replaces the measured width, a
        // stored 25 does not.
        const int w = s.value(QString::fromLatin1(reg::gridColumns()[size_t(c)].name), 0).toInt();
        if (w >= grid->horizontalHeader()->minimumSectionSize()) grid->setColumnWidth(c, w);
    }
    fitting_ = false;
    columnsFitted_ = true;
}

void RegisterWindow::columnResized(int column, int, int newWidth) {
    if (fitting_ || column < 0 || column >= int(reg::gridColumns().size())) return;
    QSettings s;
    s.beginGroup(kColumnWidthsGroup);
    // The key is the column's name and not its position, so a width stays with its column if the
    // order of gridColumns() changes.
    s.setValue(QString::fromLatin1(reg::gridColumns()[size_t(column)].name), newWidth);
}

RegisterWindow::~RegisterWindow() = default;

bool RegisterWindow::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the key: neither the table nor the dialog handles Enter any further.
    // Other keys and other widgets go on to QDialog.
    if (watched == grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            changeClicked();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// This reads the current index, not the selection. The row is compared with the list and not with
// the view, since the list may already be shorter while the view waits for refresh(). Callers can
// pass the result to list_.nrcrt() once they have ruled out -1.
int RegisterWindow::selectedRow() const {
    const QModelIndex i = grid->selectionModel()->currentIndex();
    return i.isValid() && i.row() < list_.count() ? i.row() : -1;
}

void RegisterWindow::selectRow(int shown) {
    // Any row out of range means no selection, so callers may pass -1, or count() - 1 of an empty
    // list. The current index is cleared as well, because selectedRow() would otherwise go on
    // reporting the old row.
    if (shown < 0 || shown >= list_.count()) {
        grid->selectionModel()->clearSelection();
        grid->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
        updateState();
        return;
    }
    const QModelIndex i = model_->index(shown, 0);
    // The index names only column 0; the Rows flag widens the selection to the whole row.
    grid->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(i);
    updateState();
}

// An application that is not among the shown rows gives a negative index, which clears the
// selection.
void RegisterWindow::selectNrcrt(qint64 nrcrt) { selectRow(list_.indexOf(nrcrt)); }

// A model reset clears the selection without emitting currentRowChanged, so the methods that
// refresh the model call this themselves, directly or through selectRow(). The buttons depend on
// there being rows, not on a selected one; their handlers check the selection again.
void RegisterWindow::updateState() {
    total->setText(QString::number(list_.count()));
    const bool rows = list_.count() > 0;
    for (QPushButton* b : {modifica, sterge, listeazaCerere, ancheteAdauga, ancheteSterge, ancheteArata})
        b->setEnabled(rows);
}

void RegisterWindow::showError(const StorageError& e) { ctx_.op.message(windowTitle(), e.message(), BtnOK, KindError); }

// The NRCRT is taken before loading because row numbers may not survive it. After a failed load
// the view is still reset and a row selected from what list_ then holds, so grid and list stay in
// step.
void RegisterWindow::reload() {
    const int row = selectedRow();
    const qint64 id = row >= 0 ? list_.nrcrt(row) : -1;
    try {
        list_.reload();
    } catch (const StorageError& e) {
        showError(e);
    }
    model_->refresh();
    if (id >= 0 && list_.indexOf(id) >= 0) selectNrcrt(id);
    else selectRow(list_.count() > 0 ? 0 : -1);
    updateState();
}

void RegisterWindow::addClicked() {
    // The members typed in the editor wait in its buffer until the new application is
    // written below; whatever the outcome, the buffer is not needed afterwards.
    struct DiscardBuffer {
        reg::ApplicationEditor& editor;
        ~DiscardBuffer() { editor.discardMembersBuffer(); }
    } discard{editor_->editor()};
    // Cancelling returns before anything is written; discard still empties the buffer on this
    // path.
    if (!editor_->openNew()) return;
    try {
        const qint64 id = writeNewApplication(editor_->editor());
        // The new application has a row only after the list is read again, so reload() must come
        // before the selection. reload() itself returns to the row selected earlier, and
        // selectNrcrt() then moves to the new one.
        reload();
        selectNrcrt(id);
    } catch (const StorageError& e) {
        showError(e);
        reload();
    }
}

// Double click and Enter in the grid come here too, even when the button is disabled, so the
// missing row is handled here.
void RegisterWindow::changeClicked() {
    const int row = selectedRow();
    if (row < 0) return;
    const qint64 id = list_.nrcrt(row);
    // When the editor returns false nothing is written, but the list is still read again.
    if (!editor_->openExisting(id)) {
        reload();
        return;
    }
    try {
        writeChangedApplication(editor_->editor());
    } catch (const StorageError& e) {
        showError(e);
    }
    reload();
    // If the application is no longer among the shown rows, this clears the selection that
    // reload() placed on the first one.
    selectNrcrt(id);
}

void RegisterWindow::deleteClicked() {
    const int row = selectedRow();
    if (row < 0) return;
    try {
        // An empty result means there is nothing to update. Otherwise it is the row to select
        // next, and resetting the view is enough without reading the month again; only the error
        // path reloads.
        const std::optional<int> next = list_.deleteRow(row);
        if (!next) return;
        model_->refresh();
        selectRow(*next);
    } catch (const StorageError& e) {
        showError(e);
        reload();
    }
}

void RegisterWindow::monthsClicked() {
    // A month text under 7 characters counts as no working month. An empty one, for example, has
    // size 0, so the operator gets the message and never sees the dialog.
    if (months::workingMonth(ctx_.settings).size() < 7) {
        changeMonthsOfMonth(env_, 0);  // gives the message and changes nothing
        return;
    }
    MonthsDialog dlg(ctx_.op, this);
    // An accepted dialog may still carry no value, and that also changes nothing.
    if (dlg.exec() != QDialog::Accepted || !dlg.value()) return;
    try {
        changeMonthsOfMonth(env_, *dlg.value());
    } catch (const StorageError& e) {
        showError(e);
    }
    reload();
}

void RegisterWindow::exportClicked() {
    // exportGrid() gets two callbacks: one builds the data from the list with the texts and the
    // date it is given, the other records the export with its format and destination. In the
    // second, grid is the exported data and hides the table member of the same name.
    exportGrid(
        this, ctx_.op, [this](const QString& h, const QString& f, const QDate& d) { return list_.gridData(h, f, d); },
        [this](reg::ExportFormat format, const reg::GridData& grid, const QString& destination) {
            reg::logGridExport(ctx_.db, ctx_.workplace, months::workingMonth(ctx_.settings), format, grid,
                               destination);
        });
}

void RegisterWindow::copyClicked() {
    actions::runAction(actions::kCopyMonth, ctx_);
    reload();
    // This overrides the row that reload() restored and goes to the last one: row 4 of 5, or no
    // row for an empty list, where count() - 1 is -1.
    selectRow(list_.count() - 1);
}

void RegisterWindow::deleteAlsoClicked() {
    const std::optional<PickedMonth> m = pickMonth(ctx_, copy::kDeletePickerCaption, false);
    // Without a chosen month the list and the selection stay as they were.
    if (!m) return;
    copy::deleteAlsoInMonth(env_, m->key, m->text);
    reload();
    selectRow(list_.count() - 1);
}

void RegisterWindow::sortClicked(int column) {
    if (column < 0 || column >= int(gridColumns().size())) return;
    const int row = selectedRow();
    const qint64 id = row >= 0 ? list_.nrcrt(row) : -1;
    try {
        // False means the order did not change, so the view and its selection are left alone.
        // After a real sort the same application is found again by NRCRT, since it may have moved
        // from row 3 to row 40.
        if (!list_.sortBy(QString::fromLatin1(gridColumns()[size_t(column)].name))) return;
    } catch (const StorageError& e) {
        showError(e);
        return;
    }
    model_->refresh();
    if (id >= 0) selectNrcrt(id);
}

// args is a copy, so adding the row's number does not touch the caller's map. A selected row is
// passed on even when needsRow is false. Without one, an action that needs a row is not started,
// and the others run without "nrcrt".
void RegisterWindow::runOther(const char* action, QVariantMap args, bool needsRow) {
    const int row = selectedRow();
    if (row >= 0) args.insert("nrcrt", list_.nrcrt(row));
    else if (needsRow) return;
    actions::runAction(action, ctx_, args);
    // The action may have changed the applications, so the list is read again whatever its
    // outcome.
    reload();
}

}  // namespace focuvia::regui
