// The program's icons by name ("cereri", "focuvia", ...): drawn from the SVG files under
// :/files/icons where Qt can read SVG, else from the PNG copies the build renders from the
// same files (:/icons/png/<name>-<size>.png, several sizes each).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace focuvia::ui {

QIcon programIcon(const QString& name);

// The icon drawn at size x size device-independent pixels, sharp on a scaled screen.
QPixmap programPixmap(const QString& name, int size, qreal devicePixelRatio = 1.0);

}  // namespace focuvia::ui
