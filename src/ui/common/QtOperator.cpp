// Qt implementation of the operator.
#include "ui/common/QtOperator.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/common/AppSetup.h"
#include "ui/common/MessageWindow.h"

namespace focuvia::ui {

// Puts the operator's requests on screen with Qt widgets and hands files and addresses to the
// desktop. One progress window is created on first use and then driven by show, step and hide
// calls, while a problem hint is a fresh balloon that replaces the one before it. The progress
// window disables the window it covers, so a show must be followed by a hide to give that window
// back. The file and folder pickers share the remembered-folder helpers, and opening on the
// desktop tries a list of openers until one reports success.
ProgressWindow::ProgressWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("TContor");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(332, 65);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 10);
    layout->setSpacing(6);
    descr_ = new QLabel(this);
    descr_->setObjectName("Descr");
    // Plain text keeps a description that contains something like <b> from being read as markup.
    descr_->setTextFormat(Qt::PlainText);
    descr_->setAlignment(Qt::AlignCenter);
    descr_->setStyleSheet("font-weight: bold; color: white; background: transparent;");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("Bar");
    bar_->setRange(0, 100);
    bar_->setFormat("%p%");
    bar_->setTextVisible(true);
    layout->addWidget(descr_);
    layout->addWidget(bar_);
}

void ProgressWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor("#526687"));
    g.setColorAt(0.5, QColor("#ACB8CC"));
    g.setColorAt(1, QColor("#526687"));
    p.fillRect(rect(), g);
    p.setPen(QColor("#34435c"));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so 332 x 65 is
    // reduced to 331 x 64 and the right and bottom edges stay inside the window.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ProgressWindow::showOver(QWidget* anchor) {
    // The reset comes before the visibility test: a second show while the window is up restarts
    // the bar at 0 but keeps the first anchor. Replacing behind_ at that point would leave the
    // first window disabled, because hideAndRestore re-enables only the one it holds.
    bar_->setValue(0);
    if (isVisible()) return;
    behind_ = anchor;
    if (behind_) {
        behind_->setEnabled(false);
        behind_->setCursor(Qt::WaitCursor);
        const QRect r = behind_->frameGeometry();
        // The half size is taken off the centre to get the top left corner: a frame centred at
        // (500, 400) puts this 332 x 65 window at (334, 368).
        move(r.center() - QPoint(width() / 2, height() / 2));
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    // Draws the window now, even if the caller goes on working without returning to the event
    // loop. User input is not delivered here but stays queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressWindow::step() {
    // The bar stops at its maximum, so surplus steps leave it full.
    if (bar_->value() < bar_->maximum()) bar_->setValue(bar_->value() + 1);
    // repaint() draws at once, where update() would wait for the event loop.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressWindow::hideAndRestore() {
    // A hide without a show, or a second hide, changes nothing.
    if (!isVisible()) return;
    hide();
    // behind_ turns null by itself when the covered window is destroyed in the meantime, and then
    // there is nothing to restore.
    if (behind_) {
        // Enabling comes before setFocus because a disabled widget cannot take the focus.
        behind_->setEnabled(true);
        behind_->unsetCursor();
        if (behind_->isVisible()) behind_->setFocus();
    }
    behind_ = nullptr;
}

HintBalloon::HintBalloon(const QString& text, QWidget* field, int timeoutMs)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName("ProblemHint");
    // The balloon owns itself: the timeout, a mouse press or the next hint closes it, and closing
    // deletes it. The operator's hint_ is a QPointer and becomes null with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 18, 12, 10);
    layout->setSpacing(4);
    auto* title = new QLabel("Problema !", this);
    title->setStyleSheet("font-weight: bold; color: #8a1010; background: transparent;");
    text_ = new QLabel(messageDisplayText(text), this);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setStyleSheet("color: #202020; background: transparent;");
    layout->addWidget(title);
    layout->addWidget(text_);
    // The height is settled once both labels are in place, so the wrapped text fits the fixed
    // width of 300.
    adjustSize();
    // The tip's point is drawn at (18, 0.5), so it lands about 28 pixels right of and 10 below the
    // field's top left corner. Without a field the balloon is not positioned here.
    if (field) move(field->mapToGlobal(QPoint(10, 10)));
    // With the balloon as context object, the timer call is dropped if the balloon is deleted
    // earlier.
    QTimer::singleShot(timeoutMs, this, &QWidget::close);
}

void HintBalloon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel insets put the one-pixel border on pixel centres, which keeps it sharp under
    // antialiasing. The top inset of 8.5 leaves the strip in which the tip stands.
    const QRectF body = QRectF(rect()).adjusted(0.5, 8.5, -0.5, -0.5);
    path.addRoundedRect(body, 6, 6);
    QPolygonF tip;
    tip << QPointF(14, 9) << QPointF(18, 0.5) << QPointF(28, 9);
    path.addPolygon(tip);
    // The tip's base at y = 9 overlaps the body, which starts at 8.5. Merging the two gives one
    // outline, without a border line or an unfilled strip where they meet.
    path = path.simplified();
    p.setPen(QColor("#b08a2e"));
    p.setBrush(QColor("#fff7d6"));
    p.drawPath(path);
}

void HintBalloon::mousePressEvent(QMouseEvent*) { close(); }

int QtOperator::message(const QString& title, const QString& text, int buttons, int kind) {
    // A request with none of the known buttons is answered as ResultRenunt without opening a
    // window.
    if ((buttons & (BtnDa | BtnNu | BtnOK | BtnRenunt | BtnFolder)) == 0) return ResultRenunt;
    if (messageStyle(kind).beep) QApplication::beep();
    MessageWindow w(title, text, buttons, kind, QApplication::activeWindow());
    return w.exec();
}

void QtOperator::problemHint(const QString& text, QObject* field) {
    if (hint_) hint_->close();
    // A field that is not a widget casts to null, and the hint is still shown.
    hint_ = new HintBalloon(text, qobject_cast<QWidget*>(field));
    hint_->show();
}

ProgressWindow* QtOperator::progressWindow() {
    // The text and maximum setters also come through here, so they can be called before the first
    // progressShow. A position set before it is lost, because showOver returns the bar to 0.
    if (!progress_) progress_ = new ProgressWindow;
    return progress_;
}

void QtOperator::setProgressText(const QString& text) { progressWindow()->descr()->setText(text); }
void QtOperator::setProgressMaximum(int maximum) { progressWindow()->bar()->setMaximum(maximum); }
void QtOperator::setProgressPosition(int position) { progressWindow()->bar()->setValue(position); }

void QtOperator::progressShow() {
    QWidget* anchor = QApplication::activeWindow();
    // The progress window must not be its own anchor, or it would disable itself. If main_ is null
    // too, showOver centres on the primary screen.
    if (!anchor || anchor == progress_) anchor = main_;
    progressWindow()->showOver(anchor);
}
void QtOperator::progressStep() { progressWindow()->step(); }
void QtOperator::progressHide() { progressWindow()->hideAndRestore(); }

// Each picker opens where the last one of its kind (its filter; its title for folders)
// was left, or in the user's documents folder, never in the program's working folder.
QString QtOperator::pickFolder(const QString& title, const QString& start) {
    const QString chosen =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, dialogStartFolder(title, start));
    rememberDialogFolder(title, chosen, true);
    return chosen;
}
QString QtOperator::pickOpenFile(const QString& title, const QString& filter, const QString& start) {
    const QString chosen =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), title, dialogStartFolder(filter, start), filter);
    rememberDialogFolder(filter, chosen, false);
    return chosen;
}
QString QtOperator::pickSaveFile(const QString& title, const QString& filter, const QString& suggested) {
    const QString chosen =
        QFileDialog::getSaveFileName(QApplication::activeWindow(), title, dialogStartPath(filter, suggested), filter);
    rememberDialogFolder(filter, chosen, false);
    return chosen;
}

QString QtOperator::pickSaveFileWithoutOverwriteQuestion(const QString& title, const QString& filter,
                                                         const QString& suggested) {
    // The path of an existing file comes back without a question, so the caller has to decide
    // about overwriting.
    const QString chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), title,
                                                        dialogStartPath(filter, suggested), filter, nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    rememberDialogFolder(filter, chosen, false);
    return chosen;
}

std::optional<QString> QtOperator::askText(const QString& title, const QString& label, const QString& initial,
                                           bool password) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), title, label,
                              password ? QLineEdit::Password : QLineEdit::Normal, initial, &ok);
    // Cancelling gives nullopt, while OK on an empty field gives an empty string; callers can tell
    // the two apart.
    if (!ok) return std::nullopt;
    return text;
}

namespace {

QUrl urlOf(const QString& pathOrUrl) {
    // Only a path that exists becomes a file URL; any other text, including a path to a missing
    // file, is parsed as an address.
    return QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl) : QUrl(pathOrUrl);
}

// Runs a launcher command. A launcher that ends with an error within the grace time found
// nothing to open the file with; one that ends well, or still runs (some xdg-open modes
// stay until the viewer closes), has handed it over. The program never waits longer.
bool launch(const QString& program, const QStringList& arguments) {
    if (QStandardPaths::findExecutable(program).isEmpty()) return false;
    // The process belongs to the application because it may outlive this call.
    auto* p = new QProcess(qApp);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(program, arguments);
    // Both waits block the calling thread, for at most about 4.5 seconds in one launch: 3 to start
    // and 1.5 to see an early failure.
    if (!p->waitForStarted(3000)) {
        p->deleteLater();
        return false;
    }
    if (p->waitForFinished(1500)) {
        const bool ok = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        p->deleteLater();
        return ok;
    }
    // The launcher is still running, so its process object is kept until it finishes and deletes
    // itself then.
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    return true;
}

}  // namespace

std::vector<DesktopOpener> defaultDesktopOpeners() {
    std::vector<DesktopOpener> out;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // On Linux the service only starts xdg-open and reports that it started, not whether
    // a program took the file: the checked launchers come first.
    const auto local = [](const QString& pathOrUrl) { return urlOf(pathOrUrl).toString(QUrl::FullyEncoded); };
    // gio answers at once, with an error when no program handles the type; xdg-open may
    // stay until the viewer closes, so it comes second.
    out.push_back([local](const QString& p) { return launch("gio", {"open", local(p)}); });
    out.push_back([local](const QString& p) { return launch("xdg-open", {local(p)}); });
#endif
    out.push_back([](const QString& p) { return QDesktopServices::openUrl(urlOf(p)); });
    return out;
}

bool QtOperator::openOnDesktop(const QString& pathOrUrl) {
    for (const DesktopOpener& open : openers_)
        if (open && open(pathOrUrl)) return true;
    return false;
}

}  // namespace focuvia::ui
