// The folder chooser of the report and administration windows, and its two companions.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace focuvia {

// The desktop's folder dialog, modal over parent (the main window), file-system folders
// only, with the given title. The start folder is preselected when it exists; a root
// folder, when given, is where the dialog starts browsing and the chosen folder must lie
// inside it. nullopt when nothing was chosen.
std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& start,
                                    const QString& root = {});

// "folder exists"
bool folderExists(const QString& path);
// "create folder with all missing parents"; true when the folder exists afterwards.
bool createFolderWithParents(const QString& path);

// Whether path lies inside root (or is root), compared on cleaned absolute paths.
bool folderInside(const QString& path, const QString& root);

}  // namespace focuvia
