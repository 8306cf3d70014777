/*
 * Lets the user write a suggestion and hands it to the suggestions service. The dialog copies its
 * widgets into fields_ when sending, and the service's answer decides whether it closes.
 * sendSuggestion runs the dialog, reports the outcome and carries the text over to the next
 * opening through a string that lives as long as the program.
 */
#include "ui/services/SuggestionDialog.h"

#include "ui/shell/Keys.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

namespace focuvia::ui {

namespace {
class UpperCase : public QValidator {
public:
    using QValidator::QValidator;
    // Changes the typed text to capitals and accepts it: "bacau" becomes "BACAU".
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// A text not sent stays for the next opening of the dialog during this run.
QString& keptSuggestion() {
    static QString text;
    return text;
}
}  // namespace

// fields_ is filled in the initializer list because the widgets below take their first text from
// it.
SuggestionDialog::SuggestionDialog(AppContext& ctx, const QString& keptText, QWidget* parent)
    : QDialog(parent), ctx_(ctx), fields_(suggestions::InitialFields(ctx.settings, keptText)) {
    setWindowTitle(QStringLiteral("Trimitere sugestie"));
    setObjectName(QStringLiteral("TSugestiiF"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    nume_ = new QLineEdit(fields_.nume, this);
    nume_->setObjectName(QStringLiteral("nume"));
    nume_->setMaxLength(60);
    comuna_ = new QLineEdit(fields_.comuna, this);
    comuna_->setObjectName(QStringLiteral("comuna"));
    comuna_->setMaxLength(60);
    comuna_->setValidator(new UpperCase(comuna_));
    telefon_ = new QLineEdit(fields_.telefon, this);
    telefon_->setObjectName(QStringLiteral("telefon_fax"));
    telefon_->setMaxLength(10);
    telefon_->setValidator(new UpperCase(telefon_));
    mail_ = new QLineEdit(fields_.mail, this);
    mail_->setObjectName(QStringLiteral("mail"));
    mail_->setMaxLength(60);
    produs_ = new QPlainTextEdit(fields_.produs, this);
    produs_->setObjectName(QStringLiteral("produs"));
    // Tab leaves the text box for the next field instead of inserting a tab character.
    produs_->setTabChangesFocus(true);
    auto* phone = new QHBoxLayout;
    phone->addWidget(telefon_);
    phone->addWidget(new QLabel(QStringLiteral("ex: 0722123456"), this));
    form->addRow(QStringLiteral("Numele dvs."), nume_);
    form->addRow(QStringLiteral("Localitate / Judet"), comuna_);
    form->addRow(QStringLiteral("Telefon"), phone);
    form->addRow(QStringLiteral("Email"), mail_);
    form->addRow(QStringLiteral("Sugestia dvs."), produs_);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    send_ = new QPushButton(QStringLiteral("&Trimite sugestia"), this);
    cancel_ = new QPushButton(QStringLiteral("&Renunt"), this);
    // Keeps Enter from pressing a button while the fields are being filled in.
    send_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    buttons->addWidget(send_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(send_, &QPushButton::clicked, this, &SuggestionDialog::send);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    installEnterMovesFocus(this);
}

void SuggestionDialog::send() {
    fields_.nume = nume_->text();
    fields_.comuna = comuna_->text();
    fields_.telefon = telefon_->text();
    fields_.mail = mail_->text();
    fields_.produs = produs_->toPlainText();
    const auto r = suggestions::Send(ctx_.workplace, ctx_.settings, ctx_.op, fields_,
                                     {nume_, telefon_, mail_, produs_});
    // Name and phone are shown again as fields_ holds them after the call, so the form and the
    // data agree.
    nume_->setText(fields_.nume);
    telefon_->setText(fields_.telefon);
    // Invalid keeps the dialog open for corrections. Any other result closes it, a failed sending
    // included, and the caller reports it.
    if (r == suggestions::SendResult::Invalid) return;
    result_ = r;
    accept();
}

bool sendSuggestion(AppContext& ctx) {
    SuggestionDialog dialog(ctx, keptSuggestion(), ctx.mainWindow);
    dialog.exec();
    // This result() is the dialog's own and hides the int one of QDialog. It is still Invalid when
    // the user left without a completed try.
    if (dialog.result() == suggestions::SendResult::Invalid) {
        // Taken from the widget, because fields_ lacks whatever was typed since the last press of
        // the send button.
        keptSuggestion() = dialog.produsField()->toPlainText();
        return false;
    }
    suggestions::ReportResult(ctx.settings, ctx.op, dialog.result(), dialog.fields());
    // Read after ReportResult, which is given the dialog's fields, so the text kept is the one
    // that stands after the report.
    keptSuggestion() = dialog.fields().produs;
    return dialog.result() == suggestions::SendResult::Sent;
}

}  // namespace focuvia::ui
