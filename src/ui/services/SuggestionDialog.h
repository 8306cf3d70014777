// "Trimitere sugestie": collects the sender's details and the text; the checks, the
// sending and the remembered details live in services/suggestions.
#pragma once

#include "services/suggestions/Suggestions.h"
#include "ui/AppContext.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace focuvia::ui {

class SuggestionDialog : public QDialog {
    Q_OBJECT
public:
    SuggestionDialog(AppContext& ctx, const QString& keptText, QWidget* parent = nullptr);
    // What happened: Invalid when closed without a try ("&Renunt", Escape).
    suggestions::SendResult result() const { return result_; }
    suggestions::SuggestionFields& fields() { return fields_; }

    QLineEdit* numeField() const { return nume_; }
    QLineEdit* comunaField() const { return comuna_; }
    QLineEdit* telefonField() const { return telefon_; }
    QLineEdit* mailField() const { return mail_; }
    QPlainTextEdit* produsField() const { return produs_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void send();

    AppContext& ctx_;
    suggestions::SuggestionFields fields_;
    suggestions::SendResult result_ = suggestions::SendResult::Invalid;
    QLineEdit *nume_, *comuna_, *telefon_, *mail_;
    QPlainTextEdit* produs_;
    QPushButton *send_, *cancel_;
};

// SendSuggestion(): runs the dialog and reports; true when the suggestion was sent.
bool sendSuggestion(AppContext& ctx);

}  // namespace focuvia::ui
