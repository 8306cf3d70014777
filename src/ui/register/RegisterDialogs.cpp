// The member, supplement and number-of-months dialogs.
#include "ui/register/RegisterDialogs.h"

#include "applications/register/RegisterList.h"
#include "ui/fields/CnpEdit.h"
#include "ui/fields/NumericF.h"
#include "ui/register/FormKeys.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace focuvia::regui {

using namespace focuvia::reg;

// ---- Member dialog --------------------------------------------------------------------

MemberDialog::MemberDialog(RegisterEnv& env, EditorMemory& memory, QWidget* parent)
    : QDialog(parent), env_(env), memory_(memory) {
    setObjectName("MemberDialog");
    setWindowTitle("Date membru");
    titular = new QLineEdit(this);
    titular->setObjectName("Titular");
    titular->setMaxLength(32);
    titular->setMinimumWidth(280);
    upperCase(titular);
    cnp = new CnpEdit(this);
    cnp->setObjectName("CNP");
    venit = new NumericF(7, 2, 10, this);
    venit->setObjectName("Venit");
    calitate = new QComboBox(this);
    calitate->setObjectName("Calitate");
    // The list position is the stored value: prepare() and values() exchange only the index, so
    // reordering qualities() changes what an index means.
    calitate->addItems(qualities());
    goleste = new QCheckBox("Goleste casutele", this);
    goleste->setObjectName("Goleste");
    // Set before the toggled handler is connected, so restoring the remembered tick here does not
    // run clearFields().
    goleste->setChecked(memory_.golesteCasutele);
    memoreaza = new QPushButton("Memoreaza", this);
    memoreaza->setObjectName("Memoreaza");
    inchide = new QPushButton("Inchide", this);
    inchide->setObjectName("Inchide");

    auto* form = new QFormLayout;
    form->addRow("Nume si prenume", titular);
    form->addRow("C.N.P.", cnp);
    form->addRow("Venit lunar (lei)", venit);
    form->addRow("Calitate", calitate);
    form->addRow(QString(), goleste);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(memoreaza);
    buttons->addWidget(inchide);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(buttons);

    fields_.bind("Titular", titular);
    fields_.bind("CNP", cnp);
    // The tick is kept in the EditorMemory passed in by reference, so it outlives this dialog.
    // Switching it on also empties the fields at once; switching it off leaves them alone.
    connect(goleste, &QCheckBox::toggled, this, [this](bool on) {
        memory_.golesteCasutele = on;
        if (on) clearFields();
    });
    connect(memoreaza, &QPushButton::clicked, this, &MemberDialog::saveClicked);
    connect(inchide, &QPushButton::clicked, this, &QDialog::reject);
    // Must come after all widgets exist, because it installs its filter on the children found at
    // that moment. It also takes the default role from the buttons, so Enter in a field moves on
    // instead of saving.
    enterMovesOn(this);
}

// Income goes back to "0" rather than to empty text, and the quality to the first entry of the
// list.
void MemberDialog::clearFields() {
    titular->clear();
    cnp->clear();
    venit->setText("0");
    calitate->setCurrentIndex(0);
}

void MemberDialog::prepare(const QString& caption, const MemberInput& prefill, std::optional<qint64> memberId) {
    setWindowTitle(caption);
    memberId_ = memberId;
    // Reset on each preparation, so a dialog used again does not report the previous save when it
    // is closed without one.
    saved_ = false;
    titular->setText(prefill.titular);
    cnp->setText(prefill.cnp);
    venit->setText(prefill.venit);
    calitate->setCurrentIndex(prefill.calitate);
    goleste->setChecked(memory_.golesteCasutele);
    // The caption is compared literally: only "Adauga membru" drops the prefilled values when the
    // box is ticked, so changing that text in a caller changes this behaviour too.
    if (caption == "Adauga membru" && goleste->isChecked()) clearFields();
    titular->setFocus();
}

void MemberDialog::setVisible(bool visible) {
    QDialog::setVisible(visible);
    // This has to follow the base call, which shows the dialog and gives the focus; end(false)
    // then moves the caret without selecting.
    if (visible) {
        titular->deselect();
        titular->end(false);
    }
}

// saved_ decides the result, not the return value of exec(). The values are read from the widgets
// after closing, so they include the text saveClicked() wrote back.
std::optional<MemberInput> MemberDialog::edit(const QString& caption, const MemberInput& prefill,
                                             std::optional<qint64> memberId) {
    prepare(caption, prefill, memberId);
    exec();
    if (!saved_) return std::nullopt;
    return values();
}

MemberInput MemberDialog::values() const {
    MemberInput in;
    in.titular = titular->text();
    in.cnp = cnp->text();
    in.venit = venit->text();
    in.calitate = calitate->currentIndex();
    return in;
}

// The button is disabled while the check runs, so a second click cannot start another one. A
// StorageError is shown and leaves ok false, which keeps the dialog open for another try. Name and
// income are written back from the checked input even when it is refused, so the fields show what
// the check left in them.
void MemberDialog::saveClicked() {
    MemberInput in = values();
    memoreaza->setEnabled(false);
    bool ok = false;
    try {
        ok = checkMember(env_, fields_, in, memberId_);
    } catch (const StorageError& e) {
        env_.op.message(windowTitle(), e.message(), BtnOK, KindError);
    }
    memoreaza->setEnabled(true);
    titular->setText(in.titular);
    venit->setText(in.venit);
    if (!ok) return;
    saved_ = true;
    accept();
}

// ---- Supplement dialog ------------------------------------------------------------------

SupplementDialog::SupplementDialog(RegisterEnv& env, QWidget* parent) : QDialog(parent), env_(env) {
    setObjectName("SupplementDialog");
    setWindowTitle("Date Supliment");
    titluC = new QLabel(this);
    titluC->setObjectName("TitluC");
    QFont f = titluC->font();
    f.setBold(true);
    // The title is a fifth larger than the normal font: 10 points become 12.
    f.setPointSizeF(f.pointSizeF() * 1.2);
    titluC->setFont(f);
    titluC->setAlignment(Qt::AlignCenter);
    titular = new QLineEdit(this);
    titular->setObjectName("Titular");
    titular->setMaxLength(32);
    titular->setMinimumWidth(300);
    upperCase(titular);
    cnp = new CnpEdit(this);
    cnp->setObjectName("CNP");
    furnizor = editableList("Furnizor", 60, this);
    // Typing becomes capitals only because editableList() gives the combo box a line edit;
    // upperCase() does nothing on a list without one.
    upperCase(furnizor);
    codClient = new QLineEdit(this);
    codClient->setObjectName("CodClient");
    codClient->setMaxLength(20);
    upperCase(codClient);
    pod = new QLineEdit(this);
    pod->setObjectName("POD");
    pod->setMaxLength(20);
    upperCase(pod);
    podLabel = new QLabel("CLC (POD)", this);
    memoreaza = new QPushButton("&Memoreaza", this);
    memoreaza->setObjectName("Memoreaza");
    renunt = new QPushButton("&Renunt", this);
    renunt->setObjectName("Renunt");
    sterge = new QPushButton("&Sterge", this);
    sterge->setObjectName("Sterge");

    auto* holder = new QGroupBox("Titular de Contract", this);
    auto* hf = new QFormLayout(holder);
    hf->addRow("Nume si prenume", titular);
    hf->addRow("C.N.P.", cnp);
    auto* contract = new QFormLayout;
    contract->addRow("Denumire Furnizor", furnizor);
    contract->addRow("Cod de client", codClient);
    contract->addRow(podLabel, pod);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sterge);
    buttons->addStretch();
    buttons->addWidget(memoreaza);
    buttons->addWidget(renunt);
    auto* top = new QVBoxLayout(this);
    top->addWidget(titluC);
    top->addWidget(holder);
    top->addLayout(contract);
    top->addLayout(buttons);

    fields_.bind("Titular", titular);
    fields_.bind("CNP", cnp);
    fields_.bind("Furnizor", furnizor);
    fields_.bind("CodClient", codClient);
    connect(memoreaza, &QPushButton::clicked, this, &SupplementDialog::saveClicked);
    connect(renunt, &QPushButton::clicked, this, &QDialog::reject);
    connect(sterge, &QPushButton::clicked, this, &SupplementDialog::deleteClicked);
    enterMovesOn(this);
}

// The dialog works on its own copy of the model. The result starts as Nothing, so closing with
// Renunt reports that neither a save nor a deletion took place.
void SupplementDialog::prepare(const SupplementDialogModel& model, qint64 applicationId) {
    model_ = model;
    applicationId_ = applicationId;
    result_ = SupplementResult::Nothing;
    titluC->setText(model_.title());
    setWindowTitle(model_.title());
    // The old entries go first, so preparing again does not pile up suppliers. As the list is
    // editable, setCurrentText also shows a supplier that is not among the suggestions.
    furnizor->clear();
    furnizor->addItems(model_.suppliers);
    furnizor->setCurrentText(model_.furn);
    titular->setText(model_.tit);
    cnp->setText(model_.cnp);
    codClient->setText(model_.codcl);
    pod->setText(model_.pod);
    pod->setVisible(model_.podShown());
    podLabel->setVisible(model_.podShown());
    sterge->setEnabled(model_.deleteEnabled);
    titular->setFocus();
}

SupplementResult SupplementDialog::run(SupplementDialogModel& model, qint64 applicationId) {
    prepare(model, applicationId);
    exec();
    // The model is copied back whatever the result. After a refused save followed by Renunt it
    // holds the typed values, so callers must look at the result before using it.
    model = model_;
    return result_;
}

void SupplementDialog::toModel() {
    model_.tit = titular->text();
    model_.cnp = cnp->text();
    model_.furn = furnizor->currentText();
    model_.codcl = codClient->text();
    // While the field is hidden, the model keeps the value it came with.
    if (model_.podShown()) model_.pod = pod->text();
}

// The typed values enter the model first, since save() works on the model and not on the widgets.
// The fields are then refreshed from it, whether or not the save succeeded, and the dialog closes
// only on success.
void SupplementDialog::saveClicked() {
    toModel();
    memoreaza->setEnabled(false);
    bool ok = false;
    try {
        ok = model_.save(env_, fields_, applicationId_);
    } catch (const StorageError& e) {
        env_.op.message(windowTitle(), e.message(), BtnOK, KindError);
    }
    memoreaza->setEnabled(true);
    titular->setText(model_.tit);
    furnizor->setCurrentText(model_.furn);
    codClient->setText(model_.codcl);
    if (model_.podShown()) pod->setText(model_.pod);
    if (!ok) return;
    result_ = SupplementResult::Saved;
    accept();
}

// A refused confirmation leaves the dialog open. toModel() is not called here, so edits made since
// the last save attempt do not reach the model.
void SupplementDialog::deleteClicked() {
    if (!model_.confirmDelete(env_.op)) return;
    result_ = SupplementResult::Deleted;
    accept();
}

// ---- Number of months ---------------------------------------------------------------------

MonthsDialog::MonthsDialog(Operator& op, QWidget* parent) : QDialog(parent), op_(op) {
    setObjectName("MonthsDialog");
    setWindowTitle("Modificare Nr.luni");
    nrLuniE = new NumericF(1, 0, 1, this);
    nrLuniE->setObjectName("NrLuniE");
    nrLuniE->setMaximumWidth(60);
    modifica = new QPushButton("&Modifica", this);
    modifica->setObjectName("Modifica");
    renunt = new QPushButton("&Renunt", this);
    renunt->setObjectName("Renunt");
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Noul numar de luni", this));
    row->addWidget(nrLuniE);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(modifica);
    buttons->addWidget(renunt);
    auto* top = new QVBoxLayout(this);
    top->addLayout(row);
    top->addLayout(buttons);
    fields_.bind("NrLuniE", nrLuniE);
    connect(modifica, &QPushButton::clicked, this, &MonthsDialog::modifyClicked);
    connect(renunt, &QPushButton::clicked, this, &QDialog::reject);
    enterMovesOn(this);
    // Works only together with enterMovesOn(): the filter installed there looks for this button
    // first and clicks it, so Enter in the single field confirms instead of moving the focus.
    enterPresses(nrLuniE, modifica);
}

// Blank input counts as "0" and goes through the same check as typed text. The test on value_ asks
// whether there is a number, not whether it is nonzero, so an accepted 0 also closes the dialog;
// without a value it stays open.
void MonthsDialog::modifyClicked() {
    if (nrLuniE->text().trimmed().isEmpty()) nrLuniE->setText("0");
    value_ = monthsDialogValue(op_, fields_, nrLuniE->text());
    if (value_) accept();
}

}  // namespace focuvia::regui
