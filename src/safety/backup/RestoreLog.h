// What a restore leaves in the change log. Written after the switch, into the restored
// log, so that the restore never rolls its own record back: first the entries of the
// replaced log (and of its yearly archives) newer than the restored log's are carried into
// the yearly archives, then the entry "Restaurare date din salvarea <origin>".
#pragma once

#include "core/Workplace.h"

#include <QString>

namespace focuvia::backup {

// The restore's entry text.
QString RestoreLogText(const QString& origin);

// replacedFolder: where the replaced files were kept (DataBAK). Empty error when done (or
// when the restored folder has no change log); else why the log could not be completed.
QString RecordRestore(const Workplace& w, const QString& replacedFolder, const QString& origin);

}  // namespace focuvia::backup
