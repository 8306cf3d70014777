// Handing a finished document (disposition, statement, form, law text) to the desktop,
// and what happens when nothing there opens it.
//
// A desktop without an office program, or without a handler for the file's type, answers
// "no": the document would otherwise be lost in silence, and one written in the Temp
// folder would even be deleted at exit. So a document that could not be opened is told
// to the operator by its path, with a button that opens its folder; one that lives in the
// scratch folder is first copied to the user's documents folder ("Focuvia" subfolder),
// where it outlives the run.
#pragma once

#include "core/Operator.h"

#include <QString>

namespace focuvia {

// "<documents folder>/Focuvia": where documents the desktop could not open are kept.
QString KeptDocumentsFolder();

// A free name for fileName in folder: the name itself, else "base (2).ext", "base (3).ext"...
QString FreeFileName(const QString& folder, const QString& fileName);

// Opens path on the desktop. When that fails: a file inside scratchFolder (the Temp
// folder; may be empty) is copied to keptFolder under a free name; then the message
// "Documentul a fost salvat in <path>, dar nu a putut fi deschis. Deschideti-l cu un
// program de birou (LibreOffice, Word)." titled title, with OK and "Deschide folderul",
// the latter opening the folder that holds the document. Returns where the document is
// (the kept copy when one was made), or empty when the file does not exist.
struct ShownDocument {
    QString path;       // the document the operator can use
    bool opened = false;
};
ShownDocument ShowDocument(Operator& op, const QString& path, const QString& title, const QString& scratchFolder,
                           const QString& keptFolder = KeptDocumentsFolder());

}  // namespace focuvia
