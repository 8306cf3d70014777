// "Trimitere sugestie": the sender's details and text, their checks, the query sent to
// the maker's suggestion endpoint and what is remembered on this machine.
#pragma once

#include "core/Operator.h"
#include "core/Settings.h"
#include "core/Workplace.h"
#include "services/http/Download.h"

#include <QObject>
#include <QString>

namespace focuvia::suggestions {

struct SuggestionFields {
    QString nume, comuna, telefon, mail, produs;
};

// The fields the hints point at (may be null in tests).
struct SuggestionWidgets {
    QObject* nume = nullptr;
    QObject* telefon = nullptr;
    QObject* mail = nullptr;
    QObject* produs = nullptr;
};

// The dialog's first values from the per-machine settings; the locality falls back on
// PRIMARIA + " / " + PRIMARIA + " / " + JUDET. produs is the text kept from an earlier
// opening.
SuggestionFields InitialFields(const Settings& settings, const QString& keptText);

// Percent-encoding of a query value: letters, digits and "-._~" stay, a blank becomes
// "+", every other character is written as the %XX of its UTF-8 bytes.
QString EncodeQueryValue(const QString& value);

// The checks of "&Trimite sugestia" (the fields are cleaned in place). Returns the query
// (keys nume, comuna, telefon_fax, mail, produs), or an empty text after the hint.
QString BuildQuery(Operator& op, SuggestionFields& fields, const SuggestionWidgets& widgets = {});

enum class SendResult { Invalid, Sent, NotSent };

// "&Trimite sugestia": checks, then one GET of endpoint + "?" + query with the progress
// window; the answer counts as sent when it holds "SUCCES". An empty endpoint setting is
// "not configured" and reads as no connection. Invalid: a hint was shown, the dialog
// stays open.
SendResult Send(const Workplace& w, const Settings& settings, Operator& op, SuggestionFields& fields,
                const SuggestionWidgets& widgets = {}, const http::DownloadOptions& options = {});

// After the dialog closed on a try: Sent stores the details, empties the text and thanks;
// NotSent says so and keeps everything.
void ReportResult(const Settings& settings, Operator& op, SendResult result, SuggestionFields& fields);

}  // namespace focuvia::suggestions
