// The start window.
#include "ui/shell/StartWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QApplication>
#ifdef FOCUVIA_HAVE_SVG
#include <QSvgRenderer>
#else
#include "ui/common/Icons.h"
#endif
#include <QVBoxLayout>

namespace focuvia::ui {

// Paints the splash window and shows the texts and progress that the start-up sends through
// StartupView. The start-up runs in the GUI thread, so setStatus() and setProgressValue() process
// pending events themselves to get the window repainted. showError() switches the window to its
// failed state, and only from then on do a key or a click emit closeRequested.
StartWindow::StartWindow(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("StartWindow");
    setWindowTitle("Focuvia");
    setFixedSize(460, 250);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 22);
    layout->setSpacing(8);
    auto* name = new QLabel("Focuvia", this);
    // The padding leaves room for the logo that paintEvent() draws: the logo spans x 28 to 80, and
    // the text starts at 28 + 64 = 92.
    name->setStyleSheet("color: white; font-size: 26pt; font-weight: bold; padding-left: 64px;");
    name->setMinimumHeight(54);
    auto* caption = new QLabel("Legea 226/2021 - Energie electrica", this);
    caption->setObjectName("Caption");
    caption->setStyleSheet("color: #dce6f2; font-size: 12pt;");
    version_ = new QLabel(startup::versionLabel(kProgramVersion), this);
    version_->setObjectName("Versiune");
    version_->setStyleSheet("color: #aac2e0;");
    status_ = new QLabel("Incarcare date", this);
    status_->setObjectName("Status");
    // Plain text keeps QLabel from reading a status or error text that contains tags as rich text.
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setStyleSheet("color: white; font-weight: bold;");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("Progres");
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(10);
    layout->addWidget(name);
    layout->addWidget(caption);
    layout->addWidget(version_);
    layout->addStretch();
    layout->addWidget(status_);
    layout->addWidget(bar_);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void StartWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor("#1d4f8c"));
    g.setColorAt(1, QColor("#0f2a4d"));
    p.fillRect(rect(), g);
#ifdef FOCUVIA_HAVE_SVG
    QSvgRenderer logo(QStringLiteral(":/files/icons/focuvia.svg"));
    logo.render(&p, QRectF(28, 26, 52, 52));
#else
    p.drawPixmap(QRect(28, 26, 52, 52), programPixmap("focuvia", 52, devicePixelRatioF()));
#endif
}

void StartWindow::setStatus(const QString& text) {
    // User input is left in the queue, so a click or key cannot start anything in the middle of
    // the start-up.
    status_->setText(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
// The minimum is 0, so a maximum of 0 would turn the bar into a busy indicator.
void StartWindow::setProgressMaximum(int maximum) { bar_->setMaximum(maximum); }
void StartWindow::setProgressValue(int value) {
    bar_->setValue(value);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void StartWindow::showError(const QString& text) {
    failed_ = true;
    status_->setText(text + "\n(Esc - Iesire)");
    status_->setStyleSheet("color: #ffb4b4; font-weight: bold;");
}

}  // namespace focuvia::ui

namespace focuvia::ui {

void StartWindow::keyPressEvent(QKeyEvent* event) {
    // Qt gives the main Enter key and the keypad one different codes, Key_Return and Key_Enter, so
    // both are tested. Before a failure every key goes to the base class.
    if (failed_ &&
        (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        emit closeRequested();
    else
        QWidget::keyPressEvent(event);
}

void StartWindow::mousePressEvent(QMouseEvent* event) {
    if (failed_) emit closeRequested();
    QWidget::mousePressEvent(event);
}

}  // namespace focuvia::ui
