// What happens when the main window closes: whether to save, and the files it tidies.
#pragma once

#include <QString>

#include "core/Operator.h"
#include "core/Workplace.h"

namespace focuvia::startup {

enum class SaveChoice {
    None,
    BackToArchive,  // backup mode: the changes go back into the opened archive
    Automatic,      // a new dated copy in the automatic-save folder
};

// workingVisible: "Perioada" is visible (authenticated, no restore happened). The
// opened archive is written only after a Da to "Salvare modificari"; a Da to the
// automatic-save question after Nu makes a new copy in the automatic-save folder.
SaveChoice decideSaveAtClosing(const Workplace& w, bool workingVisible, const QString& automaticSaveFolder,
                               Operator& op);

// Manual.pdf and Pop1.pdf ... Pop7.pdf in the program folder.
void deleteClosingLeftovers(const QString& programFolder);

}  // namespace focuvia::startup
