// Files the program carries inside itself (Qt resources under ":/files/"): the office's
// editable document models, the archive icon and the three legislation PDFs. This writes
// them out: the models once into the data folder (never over an existing copy), the
// legislation texts to fresh scratch files. It also registers the backup archives' file
// type with the desktop.
#pragma once

#include <QString>
#include <QStringList>

#include "core/Operator.h"
#include "core/Workplace.h"

namespace focuvia {

// Deletes the destination; when it is still there (in use, protected) nothing is written
// and the result is false. Otherwise writes the resource's bytes unchanged. A resource
// that is not embedded writes nothing (false).
bool extractResource(const QString& resource, const QString& destination);
inline QString modelResource(const QString& fileName) { return ":/files/models/" + fileName; }

// The data folder's models in the order they are written at start; only those actually
// embedded are listed.
QStringList embeddedModels();
// The start-up extraction: the archive icon into the program folder (withIcon) and every
// embedded model missing from the data folder. Returns the files written. The command-line
// tool passes withIcon false: it writes nothing outside the data folder it is given.
QStringList extractModels(const Workplace& w, bool withIcon = true);

// The freedesktop MIME type of the ".VX3" archives and a desktop entry that opens them
// with programFile, under dataHome (normally $XDG_DATA_HOME). An existing registration is
// left as it is. false when something could not be written.
bool registerArchiveType(const QString& programFile, const QString& iconFile, const QString& dataHome);
QString defaultDataHome();

enum class Legislation { Law226, Norms1073, ApplicationForm };
// The menu entries' texts: "Legea 226 / 2021", "H.G.1073/2021 - Norme", "Anexa 26 - Cerere".
QString legislationTitle(Legislation which);
QString legislationResource(Legislation which);
// Writes the PDF to Temp/TmpFocuvia/Lege<n>.pdf and hands it to the desktop. Returns the
// scratch file, or empty when nothing could be written.
QString showLegislation(Legislation which, const Workplace& w, Operator& op);

}  // namespace focuvia
