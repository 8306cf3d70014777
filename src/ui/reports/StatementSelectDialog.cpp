/*
 * Asks which rows a report covers: one locality or all of them, a range of first letters and, when
 * wanted, a period text. selectStatementRows prepares the initial values, runs the dialog modally
 * and, once it is accepted, reads the widgets back through selection(). The letters are kept in
 * memory, while the period text goes through the settings. Both change only after acceptance, so a
 * cancelled dialog leaves them as they were.
 */
#include "ui/reports/StatementSelectDialog.h"

#include "ui/reports/ChooseButtons.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace focuvia {

StatementSelectDialog::StatementSelectDialog(const QStringList& localities, const statement::Selection& initial,
                                             bool withMonth, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Selectare cereri");
    localit_ = new QComboBox(this);
    localit_->setObjectName("Localit");
    // The entry for all localities goes in first, so index 0 below selects it even when the month
    // has no localities. The locality in initial is not used.
    localit_->addItem(statement::kAllLocalities);
    localit_->addItems(localities);
    localit_->setCurrentIndex(0);
    lit1_ = new QComboBox(this);
    lit2_ = new QComboBox(this);
    lit1_->setObjectName("Lit1");
    lit2_->setObjectName("Lit2");
    lit1_->addItems(statement::selectionLetters());
    lit2_->addItems(statement::selectionLetters());
    // On a combo box that is not editable, setCurrentText only picks an existing entry; a letter
    // missing from the list leaves the first one selected.
    lit1_->setCurrentText(initial.firstLetter);
    lit2_->setCurrentText(initial.lastLetter);
    perioadaS_ = new QLineEdit(initial.period, this);
    perioadaS_->setObjectName("PerioadaS");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Doar pentru beneficiarii din Localitatea:", this));
    layout->addWidget(localit_);
    layout->addWidget(new QLabel("Nume beneficiarii a caror nume incepe cu:", this));
    auto* letters = new QHBoxLayout;
    letters->addWidget(new QLabel("incepand cu litera", this));
    letters->addWidget(lit1_);
    letters->addWidget(new QLabel("terminand cu", this));
    letters->addWidget(lit2_);
    layout->addLayout(letters);
    auto* panel = new QGroupBox("Situatie pe luna", this);
    auto* pl = new QHBoxLayout(panel);
    pl->addWidget(perioadaS_);
    // Hidden, not left out: selection() reads the field in both modes and, without the panel,
    // returns the initial text unchanged.
    panel->setVisible(withMonth);
    layout->addWidget(panel);
    choose_ = addChooseButtons(this, layout);
    connect(choose_, &QPushButton::clicked, this, &QDialog::accept);
}

statement::Selection StatementSelectDialog::selection() const {
    statement::Selection s;
    s.locality = localit_->currentText();
    s.firstLetter = lit1_->currentText();
    s.lastLetter = lit2_->currentText();
    s.period = perioadaS_->text();
    return s;
}

std::optional<statement::Selection> selectStatementRows(Database& db, const Workplace& w, const Settings& s,
                                                        int monthKey, bool withMonth, QWidget* parent) {
    // Shared by all callers: after C to F in one report, the next one opens with C and F.
    static QString firstLetter = "A", lastLetter = "Z";  // the last choice of this run
    statement::Selection initial;
    initial.firstLetter = firstLetter;
    initial.lastLetter = lastLetter;
    if (withMonth) initial.period = s.read("CONST", "PERSTAT");
    StatementSelectDialog dlg(statement::monthLocalities(db, w, monthKey), initial, withMonth, parent);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    statement::Selection chosen = dlg.selection();
    firstLetter = chosen.firstLetter;
    lastLetter = chosen.lastLetter;
    if (withMonth) s.write("CONST", "PERSTAT", chosen.period);
    return chosen;
}

}  // namespace focuvia
