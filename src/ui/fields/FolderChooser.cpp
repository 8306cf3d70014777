// The folder chooser and its companions.
#include "ui/fields/FolderChooser.h"

#include "ui/common/AppSetup.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace focuvia {

// Asks for a folder in the desktop's dialog and tests folder paths. chooseFolder starts from the
// first usable place among start, root and the remembered folder, and checks the answer against
// root afterwards, because the dialog itself lets the operator browse anywhere. A folder outside
// root gives the same nullopt as a cancelled dialog.
std::optional<QString> chooseFolder(QWidget* parent, const QString& title, const QString& start,
                                    const QString& root) {
    QString from;
    if (!start.isEmpty() && folderExists(start) && (root.isEmpty() || folderInside(start, root))) from = start;
    else if (!root.isEmpty() && folderExists(root)) from = root;
    // Nothing to preselect: the last folder chosen under this title, or the documents
    // folder, rather than the program's working folder.
    else from = ui::dialogStartFolder(title, QString());
    const QString chosen = QFileDialog::getExistingDirectory(
        parent, title, from, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (chosen.isEmpty()) return std::nullopt;
    ui::rememberDialogFolder(title, chosen, true);
    if (!root.isEmpty() && !folderInside(chosen, root)) return std::nullopt;
    return QDir::toNativeSeparators(QDir::cleanPath(chosen));
}

bool folderExists(const QString& path) {
    if (path.isEmpty()) return false;
    return QFileInfo(path).isDir();
}

bool createFolderWithParents(const QString& path) {
    if (path.isEmpty()) return false;
    if (folderExists(path)) return true;
    return QDir().mkpath(path) && folderExists(path);
}

bool folderInside(const QString& path, const QString& root) {
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString r = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    if (p.compare(r, Qt::CaseInsensitive) == 0) return true;
    // The closing slash keeps sibling folders apart: with root C:/Date, the path C:/Date2 begins
    // with the root's text but not with C:/Date/. A drive root such as C:/ already ends in a
    // slash, and a second one would match nothing.
    const QString prefix = r.endsWith('/') ? r : r + '/';
    return p.startsWith(prefix, Qt::CaseInsensitive);
}

}  // namespace focuvia
