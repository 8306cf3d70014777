// The operator of the desktop program: the message window, the problem balloon, the
// progress window, the platform pickers and the desktop's default applications.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/Operator.h"

namespace focuvia::ui {

// The progress window: borderless, on top, centred over the window it was opened over,
// which is disabled and shows the hourglass while it is up.
class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr);
    QLabel* descr() const { return descr_; }
    QProgressBar* bar() const { return bar_; }
    void showOver(QWidget* anchor);
    void step();
    void hideAndRestore();
    QWidget* disabledWindow() const { return behind_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* descr_;
    QProgressBar* bar_;
    QPointer<QWidget> behind_;
};

// The "Problema !" balloon beside a field, gone after timeoutMs.
class HintBalloon : public QWidget {
    Q_OBJECT
public:
    HintBalloon(const QString& text, QWidget* field, int timeoutMs = 5000);
    QLabel* textLabel() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* text_;
};

// One way of handing a file or address to the desktop; true when something took it.
using DesktopOpener = std::function<bool(const QString& pathOrUrl)>;
// On Linux "gio open", then "xdg-open", then the desktop service (which there only says
// that it could start xdg-open); elsewhere the desktop service. A launcher counts as
// success only when it did not fail within a short time: gio and xdg-open answer at once
// with an error when no program handles the file's type.
std::vector<DesktopOpener> defaultDesktopOpeners();

class QtOperator : public Operator {
public:
    QtOperator() : openers_(defaultDesktopOpeners()) {}
    // Tests replace the desktop (a desktop that refuses everything, one that counts).
    void setDesktopOpeners(std::vector<DesktopOpener> openers) { openers_ = std::move(openers); }
    // The window the progress window centres on, when no window is active.
    void setMainWindow(QWidget* w) { main_ = w; }

    int message(const QString& title, const QString& text, int buttons, int kind) override;
    void problemHint(const QString& text, QObject* field) override;
    void setProgressText(const QString& text) override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    void progressShow() override;
    void progressStep() override;
    void progressHide() override;
    QString pickFolder(const QString& title, const QString& start) override;
    QString pickOpenFile(const QString& title, const QString& filter, const QString& start) override;
    QString pickSaveFile(const QString& title, const QString& filter, const QString& suggested) override;
    QString pickSaveFileWithoutOverwriteQuestion(const QString& title, const QString& filter,
                                                 const QString& suggested) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& initial,
                                   bool password) override;
    bool openOnDesktop(const QString& pathOrUrl) override;

    ProgressWindow* progressWindow();
    HintBalloon* lastHint() const { return hint_; }

private:
    std::vector<DesktopOpener> openers_;
    QPointer<QWidget> main_;
    QPointer<ProgressWindow> progress_;
    QPointer<HintBalloon> hint_;
};

}  // namespace focuvia::ui
