// The administration window.
#include "ui/shell/AdministrationWindow.h"
#include "ui/safety/SealWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include "ui/fields/NumericF.h"
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "safety/admin/Password.h"
#include "ui/Actions.h"
#include "ui/safety/BackupKeyPanel.h"
#include "ui/shell/Keys.h"

namespace focuvia::ui {

namespace {
// The object name matters beyond styling: saveAndClose() finds the field to point at by this name.
QLineEdit* textField(QWidget* parent, const char* name, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

// Brackets and supplements: whole lei of at most four digits, typed by the numeric
// field's rules like every amount of the program.
QLineEdit* numberField(QWidget* parent, const QString& name) {
    auto* e = new NumericF(4, 0, 4, parent);
    e->setObjectName(name);
    e->setFixedWidth(58);
    return e;
}

// A tool button takes no part in the dialog's default button handling, so Enter in a field does
// not press it.
QToolButton* smallButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setFixedSize(30, 26);
    return b;
}
}  // namespace

// Builds the groups, connects the signals and only then fills the widgets from values_. The form
// works on copies made by collect(); closing with "Inchide" drops edits that were not stored
// before.
AdministrationWindow::AdministrationWindow(AppContext& ctx, admin::AdministrationValues& values,
                                           QWidget* parent)
    : QDialog(parent), ctx_(ctx), values_(values) {
    setObjectName("Administrare");
    setWindowTitle("Administrare program");
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 12, 14, 12);
    root->setSpacing(10);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(12);
    root->addLayout(columns, 1);

    // Institution.
    auto* inst = new QGroupBox("Institutia", this);
    auto* form = new QFormLayout(inst);
    form->setLabelAlignment(Qt::AlignRight);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(7);
    uat_ = new QComboBox(inst);
    uat_->setObjectName("UAT");
    uat_->addItems(admin::uatKinds());
    localit_ = textField(inst, "Localit", 32);
    auto* uatRow = new QHBoxLayout;
    uatRow->addWidget(uat_);
    uatRow->addWidget(localit_, 1);
    form->addRow("Denumire UAT", uatRow);
    tipLoc_ = new QComboBox(inst);
    tipLoc_->setObjectName("ComboBox1");
    tipLoc_->addItems(admin::localityTypes());
    form->addRow("Tip localitate", tipLoc_);
    codFiscal_ = textField(inst, "CodFiscal", 16);
    form->addRow("Cod fiscal", codFiscal_);
    judet_ = new QComboBox(inst);
    judet_->setObjectName("JudetC");
    // The position in the list is what the values store, so the entries must stay in the order of
    // admin::counties().
    for (const auto& c : admin::counties()) judet_->addItem(QString::fromLatin1(c.name));
    judet_->setMaxVisibleItems(16);
    form->addRow("Judetul", judet_);
    codJud_ = textField(inst, "CodJud", 16);
    form->addRow("Cod judet", codJud_);
    primar_ = textField(inst, "Edit7", 32);
    form->addRow("Primar", primar_);
    secretar_ = textField(inst, "SecretarN", 32);
    form->addRow("Secretar", secretar_);
    contabil_ = textField(inst, "ContabilN", 32);
    form->addRow("Contabil", contabil_);
    director_ = textField(inst, "DirectorN", 32);
    form->addRow("Director", director_);
    intocmit_ = textField(inst, "IntocmitN", 32);
    form->addRow("Intocmit", intocmit_);
    localit_->setMinimumWidth(250);
    columns->addWidget(inst, 5);

    // Bracket table.
    auto* brackets = new QGroupBox("Ajutor lunar pe venitul net / membru", this);
    auto* grid = new QGridLayout(brackets);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    // Counted apart from i, because the heading before the last bracket takes a grid row of its
    // own. With five brackets, the one with i = 4 would land on grid row 5.
    int gridRow = 0;
    for (int i = 0; i < admin::kBrackets; ++i) {
        // The last bracket is the one for a person living alone, hence its own heading.
        if (i == admin::kBrackets - 1) {
            auto* alone = new QLabel("In cazul persoanei singure:", brackets);
            alone->setStyleSheet("font-weight: bold; padding-top: 6px;");
            grid->addWidget(alone, gridRow++, 0, 1, 6);
        }
        // The first bracket has no lower bound, so no label is created for peste_[0]. The others
        // show a lower bound that limChanged() copies from another row's limit.
        if (i == 0) {
            grid->addWidget(new QLabel("pana la ", brackets), gridRow, 0, 1, 3, Qt::AlignRight);
        } else {
            grid->addWidget(new QLabel("peste", brackets), gridRow, 0);
            peste_[size_t(i)] = new QLabel(brackets);
            peste_[size_t(i)]->setObjectName(QString("Peste%1").arg(i + 1));
            peste_[size_t(i)]->setMinimumWidth(40);
            peste_[size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(peste_[size_t(i)], gridRow, 1);
            grid->addWidget(new QLabel("pana la", brackets), gridRow, 2);
        }
        // Object names count from 1 and the arrays from 0: i = 0 gives Lim1 and Cu1.
        lim_[size_t(i)] = numberField(brackets, QString("Lim%1").arg(i + 1));
        cu_[size_t(i)] = numberField(brackets, QString("Cu%1").arg(i + 1));
        grid->addWidget(lim_[size_t(i)], gridRow, 3);
        grid->addWidget(new QLabel("lei  >>>", brackets), gridRow, 4);
        grid->addWidget(cu_[size_t(i)], gridRow, 5);
        const int row = i;
        // textChanged also fires when the program sets the text, so fill() brings the lower bound
        // labels up to date through this connection.
        connect(lim_[size_t(i)], &QLineEdit::textChanged, this, [this, row] { limChanged(row); });
        ++gridRow;
    }
    grid->setRowStretch(gridRow, 1);
    columns->addWidget(brackets, 4);

    // Supplements, recomputation, password, models, folders.
    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    auto* sup = new QGroupBox("Suplimente lunare (lei)", this);
    auto* supForm = new QFormLayout(sup);
    supForm->setLabelAlignment(Qt::AlignRight);
    indL_ = numberField(sup, "IndL");
    indG_ = numberField(sup, "IndG");
    indT_ = numberField(sup, "IndT");
    indE_ = numberField(sup, "IndE");
    indE2_ = numberField(sup, "IndE2");
    indE2_->setToolTip("In situatia cand este singura sursa de energie utilizata).");
    supForm->addRow("Combustibili solizi / petrolieri", indL_);
    supForm->addRow("Gaze naturale", indG_);
    supForm->addRow("Energie termica", indT_);
    auto* eRow = new QHBoxLayout;
    eRow->addWidget(indE_);
    eRow->addWidget(new QLabel("(", sup));
    eRow->addWidget(indE2_);
    eRow->addWidget(new QLabel(")", sup));
    eRow->addStretch();
    supForm->addRow("Energie electrica", eRow);
    auto* recalc = new QPushButton("&Recalculeaza cererile", sup);
    recalc->setObjectName("Recalculeaza");
    supForm->addRow(recalc);
    connect(recalc, &QPushButton::clicked, this, &AdministrationWindow::recalculate);
    right->addWidget(sup);

    auto* pass = new QGroupBox("Schimbare parola", this);
    pass->setToolTip("Schimbarea parolei administrator.");
    auto* passForm = new QFormLayout(pass);
    passForm->setLabelAlignment(Qt::AlignRight);
    edit2_ = textField(pass, "Edit2", admin::kAdminPasswordMaxLength);
    edit3_ = textField(pass, "Edit3", admin::kAdminPasswordMaxLength);
    edit2_->setEchoMode(QLineEdit::Password);
    edit3_->setEchoMode(QLineEdit::Password);
    passForm->addRow("Parola noua", edit2_);
    passForm->addRow("Inca odata", edit3_);
    auto* change = new QPushButton("&Schimba parola", pass);
    change->setObjectName("SchimbaParola");
    passForm->addRow(change);
    connect(change, &QPushButton::clicked, this, &AdministrationWindow::changePassword);
    right->addWidget(pass);

    // Sealing a month after its payments are sent (the administration is unlocked already;
    // the seal itself asks the password once more).
    auto* sealMonth = new QPushButton("Inchide luna", this);
    sealMonth->setObjectName("InchideLuna");
    sealMonth->setToolTip("Sigileaza cererile si membrii unei luni dupa trimiterea platilor.");
    connect(sealMonth, &QPushButton::clicked, this, [this] {
        // The window is modal and lives on the stack; it works on the stored months and takes
        // nothing from this form.
        SealWindow window(ctx_, this);
        window.exec();
    });
    right->addWidget(sealMonth);

    auto* models = new QPushButton("Modifica modele de listare", this);
    models->setObjectName("ModeleListare");
    // Started by its registered name, so this window does not depend on the one that edits the
    // models.
    connect(models, &QPushButton::clicked, this, [this] { actions::runAction(actions::kEditModels, ctx_); });
    right->addWidget(models);
    right->addStretch();
    columns->addLayout(right, 4);

    // Per-machine folders.
    auto* folders = new QGroupBox("Copie de siguranta automata / Lucru in retea", this);
    auto* fg = new QGridLayout(folders);
    fg->setHorizontalSpacing(8);
    caleServer_ = new QLabel(folders);
    caleServer_->setObjectName("CaleServer");
    caleSalvari_ = new QLabel(folders);
    caleSalvari_->setObjectName("CaleSalvari");
    // These labels are more than display: collect() reads the folder paths back from them. Plain
    // text keeps a path literal, and the mouse selection lets the user copy it.
    for (QLabel* l : {caleServer_, caleSalvari_}) {
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setMinimumWidth(300);
    }
    auto* setServer = smallButton(folders, "ModificaServer", "...", "Modificare cale server.");
    auto* clearServer = smallButton(folders, "StergeServer", "X", "Stergere cale server. Lucru local.");
    auto* setSaves = smallButton(folders, "ModificaSalvari", "...", "Modificare cale salvari automate.");
    auto* clearSaves = smallButton(folders, "StergeSalvari", "X", "Stergere cale salvari automate.");
    fg->addWidget(new QLabel("Cale Server :", folders), 0, 0);
    fg->addWidget(caleServer_, 0, 1);
    fg->addWidget(setServer, 0, 2);
    fg->addWidget(clearServer, 0, 3);
    fg->addWidget(new QLabel("Cale Salvari :", folders), 1, 0);
    fg->addWidget(caleSalvari_, 1, 1);
    fg->addWidget(setSaves, 1, 2);
    fg->addWidget(clearSaves, 1, 3);
    // Old automatic backups: off until the office turns it on.
    auto* keep = new QHBoxLayout;
    retentionOn_ = new QCheckBox("Sterge salvarile automate vechi, pastrand ultimele", folders);
    retentionOn_->setObjectName("PastrareActiva");
    keepLast_ = new QSpinBox(folders);
    keepLast_->setObjectName("PastrareUltimele");
    keepMonths_ = new QSpinBox(folders);
    keepMonths_->setObjectName("PastrareLuni");
    // Must come before fill(), because a QSpinBox clamps to its range, by default 0 to 99: a
    // stored 120 would show as 99. With this range a stored 0 shows as 1.
    for (QSpinBox* b : {keepLast_, keepMonths_}) b->setRange(1, 9999);
    keep->addWidget(retentionOn_);
    keep->addWidget(keepLast_);
    keep->addWidget(new QLabel("si ultima din fiecare din ultimele", folders));
    keep->addWidget(keepMonths_);
    keep->addWidget(new QLabel("luni", folders));
    keep->addStretch();
    fg->addLayout(keep, 2, 0, 1, 4);
    fg->setColumnStretch(1, 1);
    root->addWidget(folders);
    // The panel is given the context and looks after itself; fill() and collect() do not touch it.
    root->addWidget(new BackupKeyPanel(ctx_, this));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    save_ = new QPushButton("Memoreaza si inchide", this);
    save_->setObjectName("MemoreazaSiInchide");
    save_->setMinimumWidth(180);
    auto* cancel = new QPushButton("Inchide", this);
    cancel->setObjectName("Inchide");
    bottom->addWidget(save_);
    bottom->addWidget(cancel);
    root->addLayout(bottom);
    connect(save_, &QPushButton::clicked, this, &AdministrationWindow::saveAndClose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Connected before the first fill(), which is why countyChanged() tests filling_.
    connect(judet_, &QComboBox::currentIndexChanged, this, &AdministrationWindow::countyChanged);
    // Common path of the four folder buttons: take the values on screen, let the operation change
    // that copy, then show the result. Starting from collect() keeps edits not yet saved in view
    // of the operation.
    auto run = [this](auto fn) {
        admin::AdministrationValues v = collect();
        const admin::FolderResult r = fn(v);
        folderResult(r, v);
    };
    // run is captured by copy, since the local lambda is gone once the constructor returns. It
    // holds nothing but this, so the copy stays valid as long as the window.
    connect(setServer, &QToolButton::clicked, this, [this, run] {
        run([this](admin::AdministrationValues& v) {
            return admin::chooseServerFolder(ctx_.workplace, ctx_.settings, ctx_.op, v);
        });
    });
    connect(clearServer, &QToolButton::clicked, this, [this, run] {
        run([this](admin::AdministrationValues& v) {
            return admin::clearServerFolder(ctx_.settings, ctx_.op, v, caleServer_);
        });
    });
    connect(setSaves, &QToolButton::clicked, this, [this, run] {
        run([this](admin::AdministrationValues& v) {
            return admin::chooseBackupFolder(ctx_.workplace, ctx_.settings, ctx_.op, v);
        });
    });
    connect(clearSaves, &QToolButton::clicked, this, [this, run] {
        run([this](admin::AdministrationValues& v) {
            return admin::clearBackupFolder(ctx_.settings, ctx_.op, v, caleSalvari_);
        });
    });

    // Comes after the connections, so that the limits set here also fill the lower bound labels.
    fill(values_);
    installEnterMovesFocus(this);
    // Enter goes from the first password field to the second and from there to the save button,
    // passing over the button that changes the password.
    setEnterTarget(edit2_, edit3_);
    setEnterTarget(edit3_, save_);
    save_->setAutoDefault(false);
    localit_->setFocus();
}

// Writes a set of values into the widgets. filling_ is raised meanwhile, because setting the
// county would otherwise start countyChanged(), which collects a half-filled form and overwrites
// the county code.
void AdministrationWindow::fill(const admin::AdministrationValues& v) {
    filling_ = true;
    // An unknown kind gives index -1, raised to 0 here, so the first kind is shown and is also
    // what collect() returns afterwards.
    uat_->setCurrentIndex(std::max(0, int(admin::uatKinds().indexOf(v.uat))));
    localit_->setText(v.localit);
    tipLoc_->setCurrentIndex(v.tipLoc);
    codFiscal_->setText(v.codFiscal);
    judet_->setCurrentIndex(v.judet);
    codJud_->setText(v.codJud);
    primar_->setText(v.primar);
    secretar_->setText(v.secretar);
    contabil_->setText(v.contabil);
    director_->setText(v.director);
    intocmit_->setText(v.intocmit);
    for (int i = 0; i < admin::kBrackets; ++i) {
        // Each limit set here runs limChanged(), which does not test filling_ and must not, or the
        // lower bounds would stay blank.
        lim_[size_t(i)]->setText(v.lim[size_t(i)]);
        cu_[size_t(i)]->setText(v.cu[size_t(i)]);
    }
    indL_->setText(QString::number(v.indL));
    indG_->setText(QString::number(v.indG));
    indT_->setText(QString::number(v.indT));
    indE_->setText(QString::number(v.indE));
    indE2_->setText(QString::number(v.indE2));
    caleServer_->setText(v.caleServer);
    caleSalvari_->setText(v.caleSalvari);
    retentionOn_->setChecked(v.retention.on);
    keepLast_->setValue(v.retention.keepLast);
    keepMonths_->setValue(v.retention.keepMonths);
    filling_ = false;
}

// Reads the form without storing anything. The result starts as a copy of values_, so a member
// with no widget here keeps its earlier value.
admin::AdministrationValues AdministrationWindow::collect() const {
    admin::AdministrationValues v = values_;
    v.uat = uat_->currentText();
    v.localit = localit_->text();
    v.tipLoc = tipLoc_->currentIndex();
    v.codFiscal = codFiscal_->text();
    v.judet = judet_->currentIndex();
    v.codJud = codJud_->text();
    v.primar = primar_->text();
    v.secretar = secretar_->text();
    v.contabil = contabil_->text();
    v.director = director_->text();
    v.intocmit = intocmit_->text();
    for (int i = 0; i < admin::kBrackets; ++i) {
        v.lim[size_t(i)] = lim_[size_t(i)]->text();
        v.cu[size_t(i)] = cu_[size_t(i)]->text();
    }
    // toLongLong() gives 0 for an empty field, so a supplement left blank is collected as zero.
    v.indL = indL_->text().toLongLong();
    v.indG = indG_->text().toLongLong();
    v.indT = indT_->text().toLongLong();
    v.indE = indE_->text().toLongLong();
    v.indE2 = indE2_->text().toLongLong();
    v.caleServer = caleServer_->text();
    v.caleSalvari = caleSalvari_->text();
    // The braces follow the order of the members: the switch, the number of last copies, the
    // number of months.
    v.retention = {retentionOn_->isChecked(), keepLast_->value(), keepMonths_->value()};
    return v;
}

void AdministrationWindow::countyChanged() {
    // Ignores changes made by fill(), whose values already bring their own county code.
    if (filling_) return;
    admin::AdministrationValues v = collect();
    // Works on a collected copy, of which only the county code goes back to the form. The returned
    // flag is passed on as a signal for whoever shows or hides what depends on it.
    const bool bacau = admin::applyCountyChange(v);
    codJud_->setText(v.codJud);
    emit bacauVisibilityChanged(bacau);
}

void AdministrationWindow::limChanged(int row) {
    // The target is the row whose lower bound repeats this limit. A negative one means that no row
    // does, and the label is tested because the first row has none.
    const int target = admin::limChangeTarget(row);
    if (target >= 0 && peste_[size_t(target)]) peste_[size_t(target)]->setText(lim_[size_t(row)]->text());
}

void AdministrationWindow::recalculate() {
    // What is on screen is what the recomputation uses and keeps.
    admin::AdministrationValues v = collect();
    // Stored before the action starts, since the action is given the context and not the values.
    // Closing with "Inchide" later does not take this back.
    admin::saveAdministrationSettings(ctx_.settings, v);
    values_ = v;
    actions::runAction(actions::kRecalculate, ctx_);
}

void AdministrationWindow::changePassword() {
    // Takes effect at once, apart from the save button. The fields are cleared only after a
    // success; otherwise they stay as typed for another try.
    if (admin::changeAdminPassword(ctx_.settings, ctx_.op, edit2_->text(), edit3_->text(),
                                   [] { QApplication::beep(); })) {
        edit2_->clear();
        edit3_->clear();
    }
}

// Shows both paths as the operation left them, then acts on the result. The labels are set first
// because collect() takes the paths from them.
void AdministrationWindow::folderResult(admin::FolderResult r, const admin::AdministrationValues& v) {
    caleServer_->setText(v.caleServer);
    caleSalvari_->setText(v.caleSalvari);
    // The backup folder is already stored at this point, so values_ follows it even if the user
    // later leaves without saving.
    if (r == admin::FolderResult::Stored) values_.caleSalvari = v.caleSalvari;
    if (r == admin::FolderResult::EndProgram) {
        // Set before reject(), so the flag is in place when the dialog's exec() returns. The
        // dialog closes without saving the other edits.
        endProgram_ = true;
        reject();
    }
}

// Checks, shows, then stores. Nothing is written while a problem remains, and the window stays
// open with the hint at the field concerned.
void AdministrationWindow::saveAndClose() {
    admin::AdministrationValues v = collect();
    const auto problem = admin::checkForSave(v);
    // The check gets the copy and may adjust it, so the form is filled from it before the problem
    // is reported; the user then corrects the values that were really checked.
    fill(v);
    if (problem) {
        // Looks through all nested children for the object name given by the check. Renaming a
        // widget breaks this link without a compile error, and the hint then gets a null field.
        QWidget* field = findChild<QWidget*>(problem->field);
        ctx_.op.problemHint(problem->text, field);
        return;
    }
    admin::saveAdministrationSettings(ctx_.settings, v);
    // Brought up to date before accept(), so that values_ already matches the settings when the
    // dialog ends.
    values_ = v;
    accept();
}

}  // namespace focuvia::ui
