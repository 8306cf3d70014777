// The program's icons by name.
#include "ui/common/Icons.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace focuvia::ui {

QIcon programIcon(const QString& name) {
#ifdef FOCUVIA_HAVE_SVG
    const QString file = ":/files/icons/" + name + ".svg";
    return QFileInfo::exists(file) ? QIcon(file) : QIcon();
#else
    // Built once per name: every rendered size goes into the icon and Qt picks the
    // nearest one (scaling it down, never up, where it can).
    static QHash<QString, QIcon> built;
    auto it = built.find(name);
    if (it != built.end()) return *it;
    QIcon icon;
    const QDir folder(QStringLiteral(":/icons/png"));
    for (const QString& file : folder.entryList({name + "-*.png"}, QDir::Files)) {
        bool ok = false;
        file.mid(name.size() + 1, file.size() - name.size() - 5).toInt(&ok);
        if (ok) icon.addFile(folder.filePath(file));  // not "<name>-deblocat-48.png" for "<name>"
    }
    built.insert(name, icon);
    return icon;
#endif
}

QPixmap programPixmap(const QString& name, int size, qreal devicePixelRatio) {
    return programIcon(name).pixmap(QSize(size, size), devicePixelRatio);
}

}  // namespace focuvia::ui
