// The application editor's window.
#include "ui/register/ApplicationEditorDialog.h"
#include "ui/register/ConflictDialog.h"

#include "core/DesktopDocument.h"
#include "core/Helpers.h"
#include "documents/CalculationSheet.h"

#include "core/Helpers.h"
#include "ui/fields/CnpEdit.h"
#include "ui/fields/NumericF.h"
#include "ui/register/FormKeys.h"
#include "ui/register/RegisterDialogs.h"

#include <QAbstractItemView>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace focuvia::regui {

using namespace focuvia::reg;

namespace {

// Shows one aid application and carries its values between the widgets and the form held by
// editor_, which applies the rules, works out the amounts and does the storing. The usual path is
// toForm(), a call on the editor, then fromForm() or showAmounts() to bring the outcome back to
// the screen. loading_ mutes the change handlers while widgets are filled by code, and finished_
// lets the editor be closed once for each opening. An opening goes through the editor first and
// showOpened() next; closing the window goes through done(), which calls finish().
QString leiText(const aid::Money& m) { return leiPerMonth(m.toDouble()); }

}  // namespace

// env and memory are kept by reference and must outlive the window. editor_ has to exist before
// the body runs, because build() already asks it for the numeric masks.
ApplicationEditorDialog::ApplicationEditorDialog(RegisterEnv& env, EditorMemory& memory, QWidget* parent)
    : QDialog(parent), env_(env), memory_(memory), editor_(env, memory) {
    setObjectName("ApplicationEditor");
    build();
    // The editor calls back here when it meets an edit conflict and goes on with the choice
    // returned; the ticks travel back inside c, which the dialog changes in place. A window that
    // was prepared but not shown cannot sensibly carry a modal dialog, so its parent is used then.
    // The lambda holds this, which is fine because editor_ is a member and dies with the window.
    editor_.setConflictResolver([this](EditConflict& c) {
        ConflictDialog dialog(c, isVisible() ? static_cast<QWidget*>(this) : parentWidget());
        return dialog.run();
    });
    // Both dialogs are created once and used again for each click. Having this window as Qt
    // parent, they are deleted with it.
    memberDialog_ = new MemberDialog(env_, memory_, this);
    supplementDialog_ = new SupplementDialog(env_, this);
    // Binding must come after build(), since the widget pointers have no value before it. The keys
    // are the widgets' object names, so a renamed field has to be changed in both places.
    FieldMap& f = editor_.fields();
    f.bind("CNPSol", cnpSol);
    f.bind("SubSemn", subSemn);
    f.bind("Nr_Cere", nrCere);
    f.bind("AnulDec", anulDec);
    f.bind("Nr_Luni", nrLuni);
    f.bind("Furnizor", furnizor);
    f.bind("CodClient", codClient);
    f.bind("TitE", titE);
    f.bind("CNPE", cnpE);
    f.bind("Localit", localit);
    f.bind("NrMembri", nrMembri);
    f.bind("MotivC", motivC);
    f.bind("Copii14", copii14);
    f.bind("StatutD", statutD);
    // where a value too wide for its column is pointed at
    f.bind("VenitTotal", venitTotal);
    f.bind("Adresa", adresa);
    f.bind("POD", pod);
    f.bind("Copii18", copii18);
    f.bind("NrCam", nrCam);
    f.bind("SitProf", sitProf);
    f.bind("CUAJUT", cuAjut);
    f.bind("SupElectric", supElectric);
    f.bind("SupLemne", supLemne);
    f.bind("SupGaze", supGaze);
    f.bind("SupTermica", supTermica);
}

ApplicationEditorDialog::~ApplicationEditorDialog() = default;

// Creates the widgets, lays them out, fixes the column widths and only then connects the signals,
// so nothing done while building reaches a handler. It runs once, from the constructor. The object
// names given here are also the keys used for the numeric masks and the field bindings.
void ApplicationEditorDialog::build() {
    // The numbers passed in are a request, not the final limits: VenitTotal asks for 10, 2 and 10,
    // and the field is built with whatever numericMask() returns for that name. The last argument
    // is the widest the field may grow, in pixels.
    auto numeric = [this](const char* name, int mi, int mz, int len, int width) {
        // the digits the table's column holds bound those of the field
        const fields::NumericFMask m = editor_.numericMask(name, {mi, mz, len});
        auto* n = new NumericF(m.maskInt, m.maskZec, m.maxLength, this);
        n->setObjectName(name);
        n->setMaximumWidth(width);
        return n;
    };
    auto line = [this](const char* name, int len, bool upper) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaxLength(len);
        if (upper) upperCase(e);
        return e;
    };

    // Applicant.
    cnpSol = new CnpEdit(this);
    cnpSol->setObjectName("CNPSol");
    subSemn = line("SubSemn", 32, true);
    nrCere = numeric("Nr_Cere", 10, 0, 10, 110);
    numerotareNoua = new QCheckBox("numerotare noua", this);
    numerotareNoua->setObjectName("NumerotareNoua");
    dataCere = new QDateEdit(this);
    dataCere->setObjectName("DataCereD");
    dataCere->setDisplayFormat("dd.MM.yyyy");
    dataCere->setCalendarPopup(true);
    lunaDec = new QComboBox(this);
    lunaDec->setObjectName("LunaDec");
    // The form keeps the position in this list, not the month number: March is shown as "03" and
    // held as 2. Entries must stay in calendar order with nothing put before them.
    for (int m = 1; m <= 12; ++m) lunaDec->addItem(QString::number(m).rightJustified(2, '0'));
    anulDec = numeric("AnulDec", 4, 0, 4, 70);
    nrLuni = numeric("Nr_Luni", 2, 0, 2, 50);

    auto* applicant = new QGroupBox("Solicitant", this);
    auto* af = new QFormLayout(applicant);
    af->addRow("CNP Solicitant", cnpSol);
    af->addRow("Nume si prenume Solicitant", subSemn);
    auto* nrRow = new QHBoxLayout;
    nrRow->addWidget(nrCere);
    nrRow->addWidget(numerotareNoua);
    nrRow->addStretch();
    af->addRow("Cererea numarul", nrRow);
    af->addRow("din data", dataCere);
    auto* monthRow = new QHBoxLayout;
    monthRow->addWidget(lunaDec);
    monthRow->addWidget(new QLabel("anul", this));
    monthRow->addWidget(anulDec);
    monthRow->addStretch();
    af->addRow("Ajutorul se acorda incepand cu luna", monthRow);
    auto* perRow = new QHBoxLayout;
    perRow->addWidget(nrLuni);
    perRow->addWidget(new QLabel("luni", this));
    perRow->addStretch();
    af->addRow("Pe o perioada de", perRow);

    // Household and other aid.
    localit = editableList("Localit", 60, this);
    upperCase(localit);
    adresa = line("Adresa", 60, true);
    nrMembri = numeric("NrMembri", 4, 0, 4, 70);
    venitTotal = numeric("VenitTotal", 10, 2, 10, 120);
    vmg = new QCheckBox("Ajutor social - VMG", this);
    vmg->setObjectName("L416");
    asf = new QCheckBox("Ajutor pentru Sustinerea Familiei", this);
    asf->setObjectName("ASF");
    auto* household = new QGroupBox("Gospodarie", this);
    auto* hf = new QFormLayout(household);
    hf->addRow("Localitatea", localit);
    hf->addRow("Adresa", adresa);
    hf->addRow("Numar de membri", nrMembri);
    hf->addRow("Venit total", venitTotal);
    hf->addRow(QString(), vmg);
    hf->addRow(QString(), asf);

    // Electricity contract.
    titE = line("TitE", 32, true);
    cnpE = new CnpEdit(this);
    cnpE->setObjectName("CNPE");
    furnizor = editableList("Furnizor", 60, this);
    upperCase(furnizor);
    codClient = line("CodClient", 20, true);
    pod = line("POD", 20, true);
    auto* electric = new QGroupBox("Contract energie electrica", this);
    auto* ef = new QFormLayout(electric);
    ef->addRow("Nume si prenume Titular", titE);
    ef->addRow("C.N.P. Titular", cnpE);
    ef->addRow("Denumire Furnizor", furnizor);
    ef->addRow("Cod de client", codClient);
    ef->addRow("CLC (POD)", pod);

    // Decision.
    statutD = new QComboBox(this);
    statutD->setObjectName("StatutD");
    // The form's statut is the index in this list, so the order of statuses() carries meaning and
    // the list must not be sorted or filtered here.
    statutD->addItems(statuses());
    cuModif = new QCheckBox("cu modificare", this);
    cuModif->setObjectName("CuModif");
    motivLabel = new QLabel("motivul :", this);
    motivC = editableList("MotivC", 80, this);
    motivC->setMinimumWidth(260);
    auto* decision = new QGroupBox("Decizie", this);
    auto* df = new QFormLayout(decision);
    auto* stRow = new QHBoxLayout;
    stRow->addWidget(statutD);
    stRow->addWidget(cuModif);
    stRow->addStretch();
    df->addRow("Statut dosar", stRow);
    df->addRow(motivLabel, motivC);

    // Risk-control data and children.
    copii14 = numeric("Copii14", 2, 0, 2, 50);
    copii18 = numeric("Copii18", 2, 0, 2, 50);
    stCiv = new QComboBox(this);
    stCiv->setObjectName("StCiv");
    // As with the status, the form holds the index, so the entries follow the table one for one.
    // Trimming touches the shown text only and leaves the positions alone; the same goes for the
    // schooling list below.
    for (const auto& c : kCivilStatus) stCiv->addItem(QString::fromLatin1(c.name).trimmed());
    sitScol = new QComboBox(this);
    sitScol->setObjectName("SitScol");
    for (const auto& c : kSchooling) sitScol->addItem(QString::fromLatin1(c.name).trimmed());
    sitProf = editableList("SitProf", 24, this);
    // These suggestions are the same for all applications and are filled once here, while
    // localities, suppliers and reasons are refilled by showOpened() at each opening.
    sitProf->addItems(professionSuggestions());
    lowerCase(sitProf);
    nrCam = numeric("NrCam", 2, 0, 2, 50);
    asig = new QCheckBox("Asigurare pentru locuinta", this);
    asig->setObjectName("ASIG");
    auto* risk = new QGroupBox("Date pentru Controlul bazat pe profilul de risc", this);
    auto* rf = new QFormLayout(risk);
    // The two ages one under the other: side by side they made this column the widest.
    auto* kids = new QGridLayout;
    kids->addWidget(new QLabel("Cu varsta pana la 14 ani", this), 0, 0);
    kids->addWidget(copii14, 0, 1);
    kids->addWidget(new QLabel("Cu varsta peste 14 ani", this), 1, 0);
    kids->addWidget(copii18, 1, 1);
    kids->setColumnStretch(2, 1);
    rf->addRow("Total copii:", kids);
    rf->addRow("Stare civila", stCiv);
    rf->addRow("Situatie scolara", sitScol);
    rf->addRow("Situatie profesionala", sitProf);
    rf->addRow("Numar camere ocupate", nrCam);
    rf->addRow(QString(), asig);

    // Granted aid.
    cuAjut = new QCheckBox("Ajutor de incalzire energie Electrica", this);
    cuAjut->setObjectName("CUAJUT");
    supElectric = new QCheckBox("Supliment energie Electrica", this);
    supElectric->setObjectName("SupElectric");
    supLemne = new QCheckBox("Supliment Lemne", this);
    supLemne->setObjectName("SupLemne");
    // Gas and heat are buttons because their amounts come out of the supplement dialog.
    // Electricity and solid fuel are plain ticks whose handlers pass the new state straight to the
    // editor.
    supGaze = new QPushButton("Supliment Gaze naturale", this);
    supGaze->setObjectName("SupGaze");
    supTermica = new QPushButton("Supliment energie Termica", this);
    supTermica->setObjectName("SupTermica");
    sumaE = new QLabel(this);
    sumaE->setObjectName("SumaE");
    sumaL = new QLabel(this);
    sumaL->setObjectName("SumaL");
    sumaG = new QLabel(this);
    sumaG->setObjectName("SumaG");
    sumaT = new QLabel(this);
    sumaT->setObjectName("SumaT");
    auto* granted = new QGroupBox("AJUTOARE ACORDATE", this);
    auto* gg = new QGridLayout(granted);
    gg->addWidget(cuAjut, 0, 0, 1, 2);
    gg->addWidget(new QLabel("- Suplimente", this), 1, 0, 1, 2);
    gg->addWidget(supElectric, 2, 0);
    gg->addWidget(sumaE, 2, 1);
    gg->addWidget(supLemne, 3, 0);
    gg->addWidget(sumaL, 3, 1);
    gg->addWidget(supGaze, 4, 0);
    gg->addWidget(sumaG, 4, 1);
    gg->addWidget(supTermica, 5, 0);
    gg->addWidget(sumaT, 5, 1);
    gg->setColumnStretch(0, 1);

    // Members.
    memberList = new QTableWidget(0, 4, this);
    memberList->setObjectName("MemberList");
    memberList->setHorizontalHeaderLabels({"Nume si prenume", "CNP", "Venit", "Calitate"});
    // Cells are read-only so that a member changes only through the member dialog and the editor.
    // Single selection fits the handlers, which work on the current row alone.
    memberList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    memberList->setSelectionBehavior(QAbstractItemView::SelectRows);
    memberList->setSelectionMode(QAbstractItemView::SingleSelection);
    memberList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    memberList->verticalHeader()->hide();
    memberList->setAlternatingRowColors(true);
    memberList->setMinimumHeight(110);
    actualizare = new QCheckBox("Actualizare in cerere", this);
    actualizare->setObjectName("Actualizare");
    adaugaMembru = new QPushButton("Adauga membru", this);
    adaugaMembru->setObjectName("AdaugaMembru");
    modificaMembru = new QPushButton("Modifica membru", this);
    modificaMembru->setObjectName("ModificaMembru");
    stergeMembru = new QPushButton("Sterge membru", this);
    stergeMembru->setObjectName("StergeMembru");
    auto* members = new QGroupBox("LISTA MEMBRILOR", this);
    auto* ml = new QHBoxLayout(members);
    ml->addWidget(memberList, 1);
    auto* mb = new QVBoxLayout;
    mb->addWidget(actualizare);
    mb->addWidget(adaugaMembru);
    mb->addWidget(modificaMembru);
    mb->addWidget(stergeMembru);
    mb->addStretch();
    ml->addLayout(mb);

    memoreaza = new QPushButton("&Memoreaza", this);
    memoreaza->setObjectName("Memoreaza");
    renunt = new QPushButton("&Renunt", this);
    renunt->setObjectName("Renunt");
    fisaCalcul = new QPushButton("Fisa de calcul", this);
    fisaCalcul->setObjectName("FisaCalcul");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fisaCalcul);
    buttons->addStretch();
    buttons->addWidget(memoreaza);
    buttons->addWidget(renunt);

    auto* grid = new QGridLayout;
    grid->addWidget(applicant, 0, 0);
    grid->addWidget(household, 0, 1);
    grid->addWidget(decision, 0, 2);
    grid->addWidget(electric, 1, 0);
    grid->addWidget(risk, 1, 1);
    grid->addWidget(granted, 1, 2);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(members, 1);
    top->addLayout(buttons);

    // The columns hold still: each is as wide as its widest panel with every optional
    // field shown (all are shown while the window is built), so a status that shows the
    // reason or "cu modificare", or a long entry in a list, never widens the window or
    // moves the panels under the cursor. Long list entries are elided instead.
    ensurePolished();  // the style's real metrics
    // Panels that share a grid column get one common width. If the upper one needs 300 pixels and
    // the lower one 340, both are fixed at 340. A panel added to the grid has to be listed here
    // too, or it keeps a width of its own.
    const std::vector<std::vector<QGroupBox*>> columns{{applicant, electric}, {household, risk}, {decision, granted}};
    for (const auto& column : columns) {
        int width = 0;
        for (QGroupBox* g : column) width = std::max(width, g->minimumSizeHint().width());
        for (QGroupBox* g : column) g->setFixedWidth(width);
    }
    // From here on the size hint of these lists no longer follows their entries, so the texts that
    // showOpened() loads later cannot ask for more room than the fixed panels have.
    for (QComboBox* c : {localit, furnizor, motivC, sitProf, stCiv, sitScol, statutD}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->view()->setTextElideMode(Qt::ElideRight);
    }

    // Reactions.
    connect(cnpSol, &QLineEdit::textChanged, this, [this] {
        // fromForm() also sets this field. Without the test, toForm() would run in the middle of
        // the filling and overwrite the form with widgets that still show the previous
        // application.
        if (loading_) return;
        toForm();
        try {
            editor_.applicantCodeChanged();
        } catch (const StorageError& e) {
            env_.op.message(windowTitle(), e.message(), BtnOK, KindError);
        }
        // Done after a storage error as well, so the screen shows the form as the editor left it.
        fromForm();
        reloadMembers();
    });
    connect(subSemn, &QLineEdit::textChanged, this, [this] {
        // The contract holder follows the applicant's name at each change, replacing whatever was
        // typed there. While an application is being loaded the copy is held back, because its
        // stored holder may be someone else.
        if (!loading_) titE->setText(subSemn->text());
    });
    connect(statutD, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_) statusChanged();
    });
    // clicked is sent for the user's own clicks and not for setChecked(), so fromForm() can set
    // these boxes without starting a calculation and no loading_ test is needed. toForm() comes
    // first so that the editor works with the values now on screen.
    connect(supLemne, &QCheckBox::clicked, this, [this](bool on) {
        toForm();
        editor_.setSolidFuel(on);
        showAmounts();
    });
    connect(supElectric, &QCheckBox::clicked, this, [this](bool on) {
        toForm();
        editor_.setElectricity(on);
        showAmounts();
    });
    connect(actualizare, &QCheckBox::clicked, this, [this] {
        toForm();
        editor_.applyHouseholdUpdate();
        // The whole form is shown again, as the update may have changed fields other than this
        // box.
        fromForm();
    });
    connect(supGaze, &QPushButton::clicked, this, &ApplicationEditorDialog::gasClicked);
    connect(supTermica, &QPushButton::clicked, this, &ApplicationEditorDialog::heatClicked);
    connect(adaugaMembru, &QPushButton::clicked, this, &ApplicationEditorDialog::addMemberClicked);
    connect(modificaMembru, &QPushButton::clicked, this, &ApplicationEditorDialog::changeMemberClicked);
    connect(stergeMembru, &QPushButton::clicked, this, &ApplicationEditorDialog::removeMemberClicked);
    connect(memberList, &QTableWidget::cellDoubleClicked, this, &ApplicationEditorDialog::changeMemberClicked);
    connect(memoreaza, &QPushButton::clicked, this, &ApplicationEditorDialog::saveClicked);
    // reject() ends in done(), so giving up closes the editor in the same way as saving does.
    connect(renunt, &QPushButton::clicked, this, &QDialog::reject);
    connect(fisaCalcul, &QPushButton::clicked, this, &ApplicationEditorDialog::calculationSheetClicked);
    enterMovesOn(this);
}

// Takes over everything that can be typed, ticked or chosen. The four amounts are left out on
// purpose: they live in the form alone and the labels merely show them. A new input widget needs a
// line both here and in fromForm(), otherwise its value is lost at the next round trip.
void ApplicationEditorDialog::toForm() {
    EditorForm& f = editor_.form();
    f.cnpSol = cnpSol->text();
    f.subSemn = subSemn->text();
    f.nrCere = nrCere->text();
    f.numerotareNoua = numerotareNoua->isChecked();
    f.dataCere = dataCere->date();
    f.lunaDec = lunaDec->currentIndex();
    f.anulDec = anulDec->text();
    f.nrLuni = nrLuni->text();
    f.localit = localit->currentText();
    f.adresa = adresa->text();
    f.nrMembri = nrMembri->text();
    f.venitTotal = venitTotal->text();
    f.titE = titE->text();
    f.cnpE = cnpE->text();
    f.furnizor = furnizor->currentText();
    f.codClient = codClient->text();
    f.pod = pod->text();
    f.vmg = vmg->isChecked();
    f.asf = asf->isChecked();
    f.statut = statutD->currentIndex();
    f.cuModif = cuModif->isChecked();
    f.motiv = motivC->currentText();
    f.copii14 = copii14->text();
    f.copii18 = copii18->text();
    f.stCiv = stCiv->currentIndex();
    f.sitScol = sitScol->currentIndex();
    f.sitProf = sitProf->currentText();
    f.nrCam = nrCam->text();
    f.asig = asig->isChecked();
    f.cuAjut = cuAjut->isChecked();
    f.supLemne = supLemne->isChecked();
    f.supElectric = supElectric->isChecked();
    f.actualizare = actualizare->isChecked();
}

void ApplicationEditorDialog::fromForm() {
    // The earlier value is put back at the end instead of false, so a caller that has set the flag
    // itself stays muted.
    const bool was = loading_;
    loading_ = true;
    const EditorForm& f = editor_.form();
    cnpSol->setText(f.cnpSol);
    subSemn->setText(f.subSemn);
    nrCere->setText(f.nrCere);
    numerotareNoua->setChecked(f.numerotareNoua);
    // QDateEdit ignores an invalid date and would go on showing the one from the application
    // before. Today's date is shown instead, and the next toForm() stores it in the form.
    dataCere->setDate(f.dataCere.isValid() ? f.dataCere : QDate::currentDate());
    lunaDec->setCurrentIndex(f.lunaDec);
    anulDec->setText(f.anulDec);
    nrLuni->setText(f.nrLuni);
    localit->setCurrentText(f.localit);
    adresa->setText(f.adresa);
    nrMembri->setText(f.nrMembri);
    venitTotal->setText(f.venitTotal);
    titE->setText(f.titE);
    cnpE->setText(f.cnpE);
    furnizor->setCurrentText(f.furnizor);
    codClient->setText(f.codClient);
    pod->setText(f.pod);
    vmg->setChecked(f.vmg);
    asf->setChecked(f.asf);
    statutD->setCurrentIndex(f.statut);
    cuModif->setChecked(f.cuModif);
    motivC->setCurrentText(f.motiv);
    copii14->setText(f.copii14);
    copii18->setText(f.copii18);
    stCiv->setCurrentIndex(f.stCiv);
    sitScol->setCurrentIndex(f.sitScol);
    sitProf->setCurrentText(f.sitProf);
    nrCam->setText(f.nrCam);
    asig->setChecked(f.asig);
    cuAjut->setChecked(f.cuAjut);
    supLemne->setChecked(f.supLemne);
    supElectric->setChecked(f.supElectric);
    actualizare->setChecked(f.actualizare);
    // The status handler is muted at this point, so the fields that depend on the status are shown
    // or hidden by a direct call.
    statusChanged();
    showAmounts();
    loading_ = was;
}

// The new status goes into the form before the editor is asked, so that its answers fit what is on
// screen and not the status held until now.
void ApplicationEditorDialog::statusChanged() {
    editor_.form().statut = statutD->currentIndex();
    motivLabel->setVisible(editor_.reasonShown());
    motivC->setVisible(editor_.reasonShown());
    cuModif->setVisible(editor_.cuModifShown());
}

// Refreshes the four labels from the form without touching the inputs, which is enough after
// actions that change amounts only.
void ApplicationEditorDialog::showAmounts() {
    const EditorForm& f = editor_.form();
    sumaL->setText(leiText(f.sumaL));
    sumaE->setText(leiText(f.sumaE));
    sumaG->setText(leiText(f.gas.suma));
    sumaT->setText(leiText(f.heat.suma));
}

// Rebuilds the table from the editor's list. select is the nrom of the member to highlight; -1
// means no wish, in which case a row that is still current is kept and otherwise the first one is
// taken. With a select that is not in the list, the selection is left as it is.
void ApplicationEditorDialog::reloadMembers(qint64 select) {
    const std::vector<Member> list = editor_.members();
    memberList->setRowCount(int(list.size()));
    for (int r = 0; r < int(list.size()); ++r) {
        const Member& m = list[size_t(r)];
        auto* name = new QTableWidgetItem(m.titular);
        // The nrom kept in the first column ties the row to its member. Changing and removing read
        // it back from there, so the row number itself means nothing outside this table.
        name->setData(Qt::UserRole, m.nrom);
        memberList->setItem(r, 0, name);
        memberList->setItem(r, 1, new QTableWidgetItem(m.cnp));
        auto* income = new QTableWidgetItem(QString::number(m.venit, 'f', 2));
        income->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        memberList->setItem(r, 2, income);
        memberList->setItem(r, 3, new QTableWidgetItem(m.calitate));
        if (m.nrom == select) memberList->selectRow(r);
    }
    memberList->resizeColumnsToContents();
    // Fitting the columns to their contents comes first; the name column is then told again to
    // take the width that is left.
    memberList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    if (select < 0 && !list.empty() && memberList->currentRow() < 0) memberList->selectRow(0);
}

// Shared end of both ways of opening. The window can be used for several applications in turn, so
// title, lists, fields and members are all set anew.
void ApplicationEditorDialog::showOpened() {
    // Arms finish() for this opening; until then it returns at once.
    finished_ = false;
    setWindowTitle(editor_.caption());
    loading_ = true;
    // The lists are emptied first, or a second opening would add the same entries again. They must
    // be filled before fromForm(), because adding entries to an empty list selects the first one,
    // and the application's own text has to be set over that.
    localit->clear();
    localit->addItems(editor_.localities());
    furnizor->clear();
    furnizor->addItems(editor_.suppliers());
    motivC->clear();
    motivC->addItems(editor_.reasons());
    loading_ = false;
    fromForm();
    reloadMembers();
    cnpSol->setFocus();
}

// Opens without running the window, so whoever calls this directly must also close the window or
// call finish().
void ApplicationEditorDialog::prepareNew() {
    editor_.openNew();
    showOpened();
}

bool ApplicationEditorDialog::prepareExisting(qint64 nrcrt) {
    const bool found = editor_.openExisting(nrcrt);
    showOpened();
    // The editor was opened even though the application was not found, and no window will run to
    // close it, so it is closed here. showOpened() has to come before, as finish() does nothing
    // until armed.
    if (!found) finish();
    return found;
}

bool ApplicationEditorDialog::openNew() {
    prepareNew();
    exec();
    // The answer comes from the editor and not from exec(), and it is read after finish() has
    // already closed the editor.
    return editor_.accepted();
}

bool ApplicationEditorDialog::openExisting(qint64 nrcrt) {
    if (!prepareExisting(nrcrt)) return false;
    exec();
    return editor_.accepted();
}

// Closes the editor once per opening, however many times it is called. The flag is set before the
// work, so a repeated call during it or after a failure does nothing. toForm() lets close() see
// what was last on screen. A storage error is reported, but it does not keep the window open.
void ApplicationEditorDialog::finish() {
    if (finished_) return;
    finished_ = true;
    toForm();
    try {
        editor_.close();
    } catch (const StorageError& e) {
        env_.op.message(windowTitle(), e.message(), BtnOK, KindError);
    }
}

// Accepting, rejecting and closing the window all pass through here in Qt, which makes it the one
// place where the editor needs closing.
void ApplicationEditorDialog::done(int r) {
    finish();
    QDialog::done(r);
}

void ApplicationEditorDialog::saveClicked() {
    toForm();
    bool ok = false;
    try {
        ok = editor_.save();
    } catch (const StorageError& e) {
        env_.op.message(windowTitle(), e.message(), BtnOK, KindError);
    }
    // Needed after success too: accept() leads to finish(), whose toForm() would otherwise write
    // the old widget texts over what save() changed in the form. When saving fails, the window
    // stays open with the form as the editor left it.
    fromForm();
    if (!ok) return;
    accept();
}

void ApplicationEditorDialog::addMemberClicked() {
    toForm();
    // The form was brought up to date just above, so the prefill can draw on what is on screen.
    // The last argument tells the cases apart: nullopt for a new member, the nrom for an existing
    // one. An empty result means the dialog was given up.
    const std::optional<MemberInput> in = memberDialog_->edit("Adauga membru", editor_.addMemberPrefill(), std::nullopt);
    if (!in) return;
    try {
        const qint64 nrom = editor_.addMember(*in);
        fromForm();
        // Highlights the member just added, by the nrom the editor gave it.
        reloadMembers(nrom);
    } catch (const StorageError& e) {
        env_.op.message(windowTitle(), e.message(), BtnOK, KindError);
    }
}

void ApplicationEditorDialog::changeMemberClicked() {
    const int row = memberList->currentRow();
    // With an empty table or no current row there is nothing to change, and the click is ignored.
    if (row < 0 || !memberList->item(row, 0)) return;
    const qint64 nrom = memberList->item(row, 0)->data(Qt::UserRole).toLongLong();
    const std::vector<Member> list = editor_.members();
    // The member is looked up afresh by nrom, since the table holds only formatted text. If it is
    // no longer in the list, nothing happens.
    auto it = std::find_if(list.begin(), list.end(), [&](const Member& m) { return m.nrom == nrom; });
    if (it == list.end()) return;
    MemberInput prefill;
    prefill.titular = it->titular;
    prefill.cnp = it->cnp;
    prefill.venit = plainNumber(it->venit, 2);
    // The dialog works with an index. A quality missing from the list gives -1, which is raised to
    // 0, so the first entry is proposed.
    prefill.calitate = std::max(0, int(qualities().indexOf(it->calitate)));
    toForm();
    const std::optional<MemberInput> in = memberDialog_->edit("Modificare membru", prefill, nrom);
    if (!in) return;
    try {
        editor_.changeMember(nrom, *in);
        fromForm();
        reloadMembers(nrom);
    } catch (const StorageError& e) {
        env_.op.message(windowTitle(), e.message(), BtnOK, KindError);
    }
}

void ApplicationEditorDialog::removeMemberClicked() {
    const int row = memberList->currentRow();
    if (row < 0 || !memberList->item(row, 0)) return;
    const qint64 nrom = memberList->item(row, 0)->data(Qt::UserRole).toLongLong();
    for (const Member& m : editor_.members()) {
        if (m.nrom != nrom) continue;
        toForm();
        try {
            // A false result means the member was not removed, and the screen is left as it is.
            if (editor_.removeMember(m)) {
                fromForm();
                reloadMembers();
            }
        } catch (const StorageError& e) {
            env_.op.message(windowTitle(), e.message(), BtnOK, KindError);
        }
        return;
    }
}

// The model is a working copy taken from the editor: the dialog fills it in, and
// applySupplementResult() gets it back together with the way the dialog ended. Only then are the
// labels refreshed. heatClicked() takes the same steps with 'T' in place of 'G'.
void ApplicationEditorDialog::gasClicked() {
    toForm();
    SupplementDialogModel model = editor_.supplementDialog('G');
    const SupplementResult r = supplementDialog_->run(model, editor_.applicationId());
    editor_.applySupplementResult(model, r);
    showAmounts();
}

void ApplicationEditorDialog::heatClicked() {
    toForm();
    SupplementDialogModel model = editor_.supplementDialog('T');
    const SupplementResult r = supplementDialog_->run(model, editor_.applicationId());
    editor_.applySupplementResult(model, r);
    showAmounts();
}

// The sheet of what "Memoreaza" would store now, with the members of the list.
void ApplicationEditorDialog::calculationSheetClicked() {
    toForm();
    try {
        const QString out = TempFileName(env_.w, "Fisa", ".rtf");
        const docs::CalculationSheet sheet =
            docs::sheetOfApplication(editor_.record(), editor_.members(), aid::loadedBrackets(), QDate::currentDate());
        // An empty text means the sheet was written. Otherwise it holds the message to show, and
        // the document is not opened.
        const QString problem = docs::writeCalculationSheet(env_.w, env_.settings, sheet, out);
        if (!problem.isEmpty()) {
            env_.op.message(docs::kSheetTitle, problem, BtnOK, KindError);
            return;
        }
        ShowDocument(env_.op, out, docs::kSheetTitle, env_.w.tempFolder);
    } catch (const StorageError& e) {
        env_.op.message(docs::kSheetTitle, e.message(), BtnOK, KindError);
    }
}

}  // namespace focuvia::regui
