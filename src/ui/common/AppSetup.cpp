/*
 * Sets up the application object once and decides where file dialogs open. setUpApplication sets
 * the names first, because QSettings, built without arguments in the folder functions, finds its
 * store by them. It then loads the translators and installs an event filter on the application,
 * which widens a dialog too narrow for its caption when it is shown, by the width captionWidth
 * measures. rememberDialogFolder stores a folder under a key made from the dialog's kind, and
 * dialogStartFolder reads it back under the same key.
 */
#include "ui/common/AppSetup.h"

#include "ui/common/Icons.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QPalette>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QToolTip>
#include <QTranslator>

namespace focuvia::ui {

namespace {

// Widens a dialog whose caption the title bar would cut ("Adaugare L...a").
class CaptionFit : public QObject {
public:
    using QObject::QObject;
    // Installed on the application, so it sees the events of the program's objects and acts only
    // on the Show of a titled top-level dialog. It returns false in every case, so the dialog
    // still receives the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* d = qobject_cast<QDialog*>(watched);
            if (d && d->isWindow() && !d->windowTitle().isEmpty()) {
                int need = captionWidth(d);
                // Never wider than the screen's free area, even when the caption asks for more.
                if (const QScreen* s = d->screen()) need = std::min(need, s->availableGeometry().width());
                if (d->width() < need) widen(d, need);
            }
        }
        return false;
    }

private:
    static void widen(QDialog* d, int need) {
        auto* box = qobject_cast<QBoxLayout*>(d->layout());
        if (box && box->sizeConstraint() == QLayout::SetFixedSize) {
            // A dialog sized by its layout: a strut makes the layout itself that wide.
            const QMargins m = box->contentsMargins();
            // A strut sets the least size across the box's direction, so it gives width only in a
            // vertical box. It lies inside the margins: with need 400 and margins of 11 it is 378.
            if (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)
                box->addStrut(need - m.left() - m.right());
            else
                d->setMinimumWidth(need);
            box->activate();
        } else if (d->maximumWidth() >= need) {
            d->resize(need, d->height());
        }
    }
};

// The kind may be a file filter with slashes, which QSettings would read as groups; the hash gives
// a flat key of fixed length.
QString settingsKey(const QString& kind) {
    return "dialogs/" + QString::fromLatin1(QCryptographicHash::hash(kind.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString documentsFolder() {
    QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (d.isEmpty() || !QFileInfo(d).isDir()) d = QDir::homePath();
    return d;
}

}  // namespace

void setUpApplication(QApplication& app) {
    QApplication::setApplicationName("Focuvia");
    QApplication::setOrganizationName("Focuvia");
    // No application display name: the platform would append it to every caption
    // ("Focuvia  ver.1.0046 — Focuvia").
    QApplication::setWindowIcon(programIcon("focuvia"));
    // Closing the last window does not end the event loop; the program has to quit explicitly.
    QApplication::setQuitOnLastWindowClosed(false);
    // Hints on a white ground.
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, Qt::white);
    tips.setColor(QPalette::ToolTipText, QColor("#202020"));
    QToolTip::setPalette(tips);
    installRomanianTranslations(app);
    app.installEventFilter(new CaptionFit(&app));
}

QStringList installRomanianTranslations(QApplication& app) {
    QStringList loaded;
    // Qt's own first: a translator installed later is searched earlier.
    auto* qt = new QTranslator(&app);
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (qt->load("qtbase_ro", qtFolder) && QApplication::installTranslator(qt))
        loaded << qtFolder + "/qtbase_ro.qm";
    else
        delete qt;
    auto* own = new QTranslator(&app);
    if (own->load(":/i18n/focuvia_qt_ro.qm") && QApplication::installTranslator(own))
        loaded << ":/i18n/focuvia_qt_ro.qm";
    else
        delete own;
    return loaded;
}

int captionWidth(const QWidget* window) {
    const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
    // Icon, the three frame buttons and the frame's margins.
    return fm.horizontalAdvance(window->windowTitle()) + 150;
}

QString dialogStartFolder(const QString& kind, const QString& given) {
    if (!given.isEmpty()) {
        const QFileInfo fi(given);
        if (fi.isDir()) return fi.absoluteFilePath();
        // The file itself need not exist, only its folder; a relative name falls through to the
        // remembered folder.
        if (fi.isAbsolute() && fi.dir().exists()) return fi.absolutePath();
    }
    const QString last = QSettings().value(settingsKey(kind)).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return documentsFolder();
}

QString dialogStartPath(const QString& kind, const QString& given) {
    const QFileInfo fi(given);
    // An absolute path comes back unchanged, even when its folder does not exist.
    if (!given.isEmpty() && fi.isAbsolute()) return given;
    const QString folder = dialogStartFolder(kind, QString());
    return given.isEmpty() ? folder : QDir(folder).filePath(given);
}

void rememberDialogFolder(const QString& kind, const QString& chosen, bool isFolder) {
    if (chosen.isEmpty()) return;
    const QFileInfo fi(chosen);
    QSettings().setValue(settingsKey(kind), isFolder ? fi.absoluteFilePath() : fi.absolutePath());
}

}  // namespace focuvia::ui
