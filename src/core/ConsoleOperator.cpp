// Console form of the operator: prints what a window would show.
#include "core/ConsoleOperator.h"

#include <QTextStream>
#include <cstdio>

namespace focuvia {

int ConsoleOperator::message(const QString& title, const QString& text, int buttons, int kind) {
    QString shown = text;
    // Callers may put a carriage return in the text, as showLegislation does at its start. On a
    // terminal it would move the cursor back over the title.
    shown.replace('\r', '\n');
    QTextStream err(stderr);
    err << title << ": " << shown.trimmed() << "\n";
    err.flush();
    if (kind == KindError) errors << shown.trimmed();
    if (buttons == 0) return ResultRenunt;
    // A mask with neither BtnDa nor BtnNu, such as BtnOK | BtnFolder, falls through to ResultOK.
    if (buttons & (BtnDa | BtnNu)) return answer_;
    return ResultOK;
}

void ConsoleOperator::problemHint(const QString& text, QObject*) {
    QTextStream err(stderr);
    err << "Problema !: " << text << "\n";
    errors << text;
}

}  // namespace focuvia
