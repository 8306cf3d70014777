// What a restore leaves in the change log. Written after the switch, into the restored
// log, so that the restore never rolls its own record back: first the entries of the
// replaced log (and of its yearly archives) newer than the restored log's are carried into
// the yearly archives, then the entry "Restaurare date din salvarea <origin>".
#pragma once

#include "core/Workplace.h"

#include <QString>
#include <functional>

namespace focuvia::backup {

// The restore's entry text.
QString RestoreLogText(const QString& origin);

// replacedFolder: where the replaced files were kept (DataBAK); nothing is carried when it
// is empty. Empty error when done (or when the restored folder has no change log); else
// why the log could not be completed.
//
// With idFile (a file of the restore's own work folder) the entry is written once however
// often this runs: the IDLOG the entry takes is kept in idFile before the entry is added,
// and a later run that finds it adds the entry only when the log lacks that IDLOG.
// afterIdKept runs right after idFile is on disk (the crash tests stop there).
QString RecordRestore(const Workplace& w, const QString& replacedFolder, const QString& origin,
                      const QString& idFile = {}, const std::function<void()>& afterIdKept = {});

}  // namespace focuvia::backup
