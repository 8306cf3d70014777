// The closing decision of the main window.
#include "services/startup/Closing.h"

#include <QFile>

namespace focuvia::startup {

// The first Da decides, and the archive question comes first. In backup mode a Nu there can still
// lead to the automatic-save question.
SaveChoice decideSaveAtClosing(const Workplace& w, bool workingVisible, const QString& automaticSaveFolder,
                               Operator& op) {
    if (!workingVisible) return SaveChoice::None;
    if (w.mode() == Workplace::Mode::Backup &&
        askYesNo(op, "Salvare modificari", "\rDoriti sa salvati modificarile ?"))
        return SaveChoice::BackToArchive;
    // In network mode the two folders differ, so the automatic-save question is skipped.
    const bool local = w.dataFolder == w.localDataFolder;  // the working copy counts as local
    // A folder setting of "-" switches the question off.
    if (local && automaticSaveFolder.trimmed() != "-" &&
        askYesNo(op, "Salvare Automata", "\rDoriti sa facem o copie la datele de azi?"))
        return SaveChoice::Automatic;
    return SaveChoice::None;
}

void deleteClosingLeftovers(const QString& programFolder) {
    // A file that is not there just makes remove() return false.
    QFile::remove(programFolder + "/Manual.pdf");
    for (int i = 1; i <= 7; ++i) QFile::remove(programFolder + "/Pop" + QString::number(i) + ".pdf");
}

}  // namespace focuvia::startup
