// The document dialogs. What they remember between uses (dates, the status entry, the
// check boxes, the referat range, the single disposition's number) lives while the
// program runs, as the office expects from one listing to the next.
#include "ui/documents/DocumentDialogs.h"

#include "core/Settings.h"
#include "ui/fields/NumericEdit.h"
#include "ui/fields/NumericF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <QPushButton>
#include <QVBoxLayout>

namespace focuvia::docui {

namespace {

// Collects and checks the input of the document operations in modal dialogs. The base class builds
// the frame and the Enter-key handling, and each derived dialog adds its rows, reports its fields
// through input() and finishes through tryAccept. An accepting click or Enter in the last field
// leads to tryAccept, which runs the matching check and, on a problem, shows a hint and keeps the
// dialog open. What is remembered goes into one shared Memory just before accept(), so a cancelled
// dialog leaves it as it was. The caller runs exec() and then reads input() from the closed
// dialog.
struct Memory {
    QDate numberingDate = QDate::currentDate();
    int numberingEntry = 0;
    bool delDisp = false, nrFix = false;
    QDate separateDate = docs::firstOfNextMonth(QDate::currentDate());
    QString singleNumber = "0";
    QDate singleDate = QDate::currentDate();
    QString cere0 = "0", cere1 = "0";
};

Memory& memory() {
    // Built on the first call, so the default dates are those of that moment and do not move on by
    // themselves if the program runs past midnight. Callers get a reference, and what one dialog
    // stores is what the next one opens with.
    static Memory m;
    return m;
}

NumericEdit* numberField(const QString& name, const QString& initial, QWidget* parent) {
    // The limit is ten nines, which goes with the ten digits and does not fit in 32 bits.
    auto* e = new NumericEdit(9999999999LL, 10, parent);
    e->setObjectName(name);
    e->setInitial(initial);
    return e;
}

// The number fields of the listing dialogs: NumericF with the digits they take (Disp0,
// Disp1 and NrDisp have no digit limit and admit one leading minus; Cere0 and Cere1
// take ten digits).
NumericF* listingField(const QString& name, const QString& initial, int maskInt, QWidget* parent) {
    auto* e = new NumericF(maskInt, 0, 10, parent);
    e->setObjectName(name);
    e->setText(initial);
    return e;
}

// Drops the fraction towards zero: 12.7 gives 12 and -3.9 gives -3.
qint64 wholeValueOf(const NumericF* e) { return qint64(std::trunc(e->value())); }

QDateEdit* dateField(const QString& name, const QDate& date, QWidget* parent) {
    auto* d = new QDateEdit(date, parent);
    d->setObjectName(name);
    d->setDisplayFormat("dd.MM.yyyy");
    d->setCalendarPopup(true);
    return d;
}

}  // namespace

DocumentDialog::DocumentDialog(const QString& caption, const QString& heading, const QString& action, Operator& op,
                               QWidget* parent)
    : QDialog(parent), op_(op) {
    setWindowTitle(caption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(heading, this);
    QFont f = title->font();
    f.setBold(true);
    // A quarter larger than the dialog's normal text, so 10 points become 12.5.
    f.setPointSizeF(f.pointSizeF() * 1.25);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(6);
    form_ = new QFormLayout;
    form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form_->setHorizontalSpacing(12);
    form_->setVerticalSpacing(8);
    layout->addLayout(form_);
    layout->addSpacing(8);
    auto* buttons = new QDialogButtonBox(this);
    actionButton_ = buttons->addButton(action, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton("&Renunt", QDialogButtonBox::RejectRole);
    // Without this a button would become the default simply by getting the focus. Enter inside the
    // fields is handled by eventFilter.
    actionButton_->setAutoDefault(false);
    cancel->setAutoDefault(false);
    // The button box's own accepted signal is not connected, so the accept role closes nothing by
    // itself and a click has to pass the check in tryAccept.
    connect(actionButton_, &QPushButton::clicked, this, [this] { tryAccept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(440);
}

void DocumentDialog::addRow(const QString& label, QWidget* field) {
    form_->addRow(label, field);
    field->installEventFilter(this);
    // Each added row takes over as the last field, so the order of the addRow and addWide calls
    // decides where Enter finishes the dialog.
    lastField_ = field;
}

void DocumentDialog::addWide(QWidget* field) {
    // The field spans both columns, which suits the check boxes that carry their own text.
    form_->addRow(field);
    field->installEventFilter(this);
    lastField_ = field;
}

bool DocumentDialog::accepted(const std::optional<docs::FieldProblem>& problem) {
    if (!problem) return true;
    // The field is looked up by object name, so the names set in the constructors, such as
    // "NumericEdit1", must match those the checks report. If none matches, the hint is shown
    // without a field and the focus stays where it is.
    QWidget* field = findChild<QWidget*>(problem->field);
    op_.problemHint(problem->text, field);
    if (field) field->setFocus();
    return false;
}

bool DocumentDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Key_Return is the main key and Key_Enter the one on the number pad.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter in the last field submits; in any other it moves on along the tab order.
            if (watched == lastField_) tryAccept();
            else focusNextChild();
            // The key is consumed here; passed on, it could reach QDialog, which answers Enter by
            // pressing the default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- numbering ----

NumberingDialog::NumberingDialog(Operator& op, QWidget* parent)
    : DocumentDialog("Numerotare Dispozitii", "Numeroteaza Dispozitiile la Cereri", "&Numeroteaza", op, parent) {
    const Memory& m = memory();
    // The three numbers start at 0 each time; only the date, the entry and the two check boxes
    // come from memory.
    from_ = numberField("NumericEdit1", "0", this);
    to_ = numberField("NumericEdit2", "0", this);
    first_ = numberField("NumericEdit3", "0", this);
    entry_ = new QComboBox(this);
    entry_->setObjectName("DoarDispozitiile");
    entry_->addItems(docs::numberingEntries());
    entry_->setCurrentIndex(m.numberingEntry);
    delDisp_ = new QCheckBox("Sterge numarul de dispozitii la celelalte cereri", this);
    delDisp_->setObjectName("DelDisp");
    delDisp_->setChecked(m.delDisp);
    nrFix_ = new QCheckBox("Da acelasi numar de dispozitie la toate cererile", this);
    nrFix_->setObjectName("NrFix");
    nrFix_->setChecked(m.nrFix);
    date_ = dateField("DataDisp", m.numberingDate, this);
    addRow("incepand cu cererea nr.", from_);
    addRow("terminand cu cererea nr.", to_);
    addRow("dispozitii incepand cu numarul", first_);
    addRow("Numeroteaza doar cererile", entry_);
    addWide(delDisp_);
    addWide(nrFix_);
    addRow("din data", date_);
    // activated fires on the user's choice and not on setCurrentIndex, so restoring the remembered
    // entry does not overwrite the remembered check box. After a choice the box can still be
    // changed by hand.
    connect(entry_, &QComboBox::activated, this, [this](int i) { nrFix_->setChecked(docs::nrFixForEntry(i)); });
}

docs::NumberingInput NumberingDialog::input() const {
    // The values are matched by position, so their order must follow the members of
    // NumberingInput.
    return {from_->wholeValue(), to_->wholeValue(), first_->wholeValue(), date_->date(),
            entry_->currentIndex(), delDisp_->isChecked(), nrFix_->isChecked()};
}

void NumberingDialog::tryAccept() {
    // Nothing is remembered until the check passes.
    if (!accepted(docs::checkNumbering(input()))) return;
    Memory& m = memory();
    m.numberingDate = date_->date();
    m.numberingEntry = entry_->currentIndex();
    m.delDisp = delDisp_->isChecked();
    m.nrFix = nrFix_->isChecked();
    accept();
}

// ---- application dates ----

DatingDialog::DatingDialog(Operator& op, QWidget* parent)
    : DocumentDialog("Cereri", "Pune data la cereri", "&Pune Data", op, parent) {
    from_ = numberField("NumericEdit1", "0", this);
    to_ = numberField("NumericEdit2", "0", this);
    // This dialog remembers nothing: the range starts at 0 and the date at today every time.
    date_ = dateField("DataX", QDate::currentDate(), this);
    addRow("incepand cu cererea nr.", from_);
    addRow("terminand cu cererea nr.", to_);
    addRow("data de pus", date_);
}

docs::DatingInput DatingDialog::input() const { return {from_->wholeValue(), to_->wholeValue(), date_->date()}; }

void DatingDialog::tryAccept() {
    if (accepted(docs::checkDating(input()))) accept();
}

// ---- separate dispositions ----

SeparateDialog::SeparateDialog(Operator& op, QWidget* parent)
    : DocumentDialog("Listare Dispozitii", "Listeaza Dispozitiile", "&Listeaza", op, parent) {
    // Both ends of the range start at 1 in every new dialog; only the date is carried over.
    disp0_ = listingField("Disp0", "1", 0, this);
    disp1_ = listingField("Disp1", "1", 0, this);
    dataA_ = dateField("DataA", memory().separateDate, this);
    addRow("incepand cu Dispozitia nr.", disp0_);
    addRow("terminand cu Dispozitia nr.", disp1_);
    addRow("Ajutorul se acorda incepand cu", dataA_);
}

docs::SeparateInput SeparateDialog::input() const {
    return {wholeValueOf(disp0_), wholeValueOf(disp1_), dataA_->date()};
}

void SeparateDialog::tryAccept() {
    // The fields are rewritten before the check, so they show the whole numbers being checked even
    // when it refuses them: "007" becomes "7".
    disp0_->setText(QString::number(wholeValueOf(disp0_)));
    disp1_->setText(QString::number(wholeValueOf(disp1_)));
    if (!accepted(docs::checkSeparate(input()))) return;
    memory().separateDate = dataA_->date();
    accept();
}

// ---- single disposition ----

SingleDialog::SingleDialog(const Settings& settings, Operator& op, QWidget* parent)
    : DocumentDialog("Dispozitie Unica", "Listeaza Dispozitie Unica", "&Listeaza", op, parent), settings_(settings) {
    docs::SingleInput texts;
    // These three texts come from the settings, while the number and the date come from Memory.
    docs::loadSingleTexts(settings, texts);
    nrDisp_ = listingField("NrDisp", memory().singleNumber, 0, this);
    data0_ = dateField("Data0", memory().singleDate, this);
    perioada_ = new QLineEdit(texts.perioada, this);
    perioada_->setObjectName("Perioada");
    dataPlatii_ = new QLineEdit(texts.dataPlatii, this);
    dataPlatii_->setObjectName("DataPlatii");
    tribunal_ = new QLineEdit(texts.tribunal, this);
    tribunal_->setObjectName("Tribunal");
    addRow("Numarul Dispozitiei", nrDisp_);
    addRow("se stabileste incepand cu", data0_);
    addRow("pentru perioada", perioada_);
    addRow("Data platii", dataPlatii_);
    addRow("Solutionari la Tribunalul", tribunal_);
}

docs::SingleInput SingleDialog::input() const {
    // The number is passed on as trimmed text and not cut to a whole number, unlike in the range
    // dialogs.
    return {nrDisp_->text().trimmed(), data0_->date(), perioada_->text(), dataPlatii_->text(), tribunal_->text()};
}

void SingleDialog::tryAccept() {
    if (!accepted(docs::checkSingle(input()))) return;
    memory().singleNumber = nrDisp_->text();
    memory().singleDate = data0_->date();
    // Saved only on acceptance, so the next dialog loads the texts as they were last accepted.
    docs::saveSingleTexts(settings_, input());
    accept();
}

// ---- referats ----

ReferatDialog::ReferatDialog(Operator& op, QWidget* parent)
    : DocumentDialog("Referate", "Listeaza Referatele", "&Listeaza", op, parent) {
    cere0_ = listingField("Cere0", memory().cere0, 10, this);
    cere1_ = listingField("Cere1", memory().cere1, 10, this);
    addRow("incepand cu cererea nr.", cere0_);
    addRow("terminand cu cererea nr.", cere1_);
}

docs::ReferatInput ReferatDialog::input() const { return {wholeValueOf(cere0_), wholeValueOf(cere1_)}; }

void ReferatDialog::tryAccept() {
    if (!accepted(docs::checkReferats(input()))) return;
    // The rewriting follows the check here, so a refused entry stays as typed. input() truncates
    // by itself, which means the check has already seen the same whole numbers.
    cere0_->setText(QString::number(wholeValueOf(cere0_)));
    cere1_->setText(QString::number(wholeValueOf(cere1_)));
    // The normalized text is stored, so the next dialog opens with the range last accepted.
    memory().cere0 = cere0_->text();
    memory().cere1 = cere1_->text();
    accept();
}

}  // namespace focuvia::docui
