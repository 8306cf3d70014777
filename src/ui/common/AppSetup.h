// What the desktop program sets up once, before its first window: the program's names
// (no display name, so window captions stay exactly as the windows set them), the icon,
// the white tooltips, Qt's dialogs in Romanian, and small dialogs wide enough for their
// caption. Also where the file dialogs start.
#pragma once

#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace focuvia::ui {

void setUpApplication(QApplication& app);

// Installs the Romanian texts of Qt's own dialogs: Qt's qtbase_ro.qm when the system has
// it, then the program's own (which is searched first, so its texts take precedence).
// Returns the translation files loaded.
QStringList installRomanianTranslations(QApplication& app);

// The width a top-level window needs to show its whole caption in the title bar (the
// caption's text and room for the frame's icon and buttons).
int captionWidth(const QWidget* window);

// Where a file dialog for this kind of file (its filter, or its title for folders) opens:
// the given start when it names an existing folder or a file in one; else the last folder
// used for the kind; else the user's documents folder. Never the working folder.
QString dialogStartFolder(const QString& kind, const QString& given);
// A name proposed without a folder ("Copie.VX3") placed in dialogStartFolder.
QString dialogStartPath(const QString& kind, const QString& given);
// Remembers the folder of a chosen file or folder for the next dialog of that kind.
void rememberDialogFolder(const QString& kind, const QString& chosen, bool isFolder);

}  // namespace focuvia::ui
