// The documents kept per application (the full and short application forms and the
// social inquiry, reopened once they exist so the operator's edits stay) and the referats
// over a range of approved applications.
#pragma once

#include "core/Workplace.h"
#include "documents/Numbering.h"

#include <QDate>
#include <QString>

namespace focuvia {
class Database;
class Operator;
class Settings;
}

namespace focuvia::docs {

enum class FormKind { Full, Short, Inquiry };
QString formModel(FormKind kind);  // "ModCerere.rtf", "ModCerereS.rtf", "ModelAncheta2.rtf"
// The document of one application row: "C", "CS" or "A" + NRCRT + ".rtf" in the data
// folder. Every operation on these documents (creating, showing, deleting, the editor's
// offer after a change) uses this name.
QString formPath(const Workplace& w, FormKind kind, qint64 nrcrt);

// Opens the stored document, or fills it from the model first when there is none.
// Result: the document, or empty when it could not be produced.
QString produceForm(Database& db, const Workplace& w, const Settings& settings, Operator& op, FormKind kind,
                    qint64 nrcrt, const QDate& today, bool open = true);
// "Arata" and "Sterge" of the inquiries.
bool showInquiry(const Workplace& w, Operator& op, qint64 nrcrt);
bool deleteInquiry(const Workplace& w, Operator& op, qint64 nrcrt);

struct ReferatInput {
    qint64 cere0 = 0, cere1 = 0;
};
std::optional<FieldProblem> checkReferats(const ReferatInput& in);  // at "Cere0"
// One referat per approved application of the range, into a scratch file (or output).
QString listReferats(Database& db, const Workplace& w, const Settings& settings, Operator& op, int monthKey,
                     const ReferatInput& in, bool open = true, const QString& output = {});

}  // namespace focuvia::docs
