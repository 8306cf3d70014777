// The start window: version, caption, what the start-up is doing and its progress. An
// error of the start-up stays written on it.
#pragma once

#include <QWidget>

#include "services/startup/Startup.h"

class QLabel;
class QProgressBar;

namespace focuvia::ui {

class StartWindow : public QWidget, public startup::StartupView {
    Q_OBJECT
public:
    explicit StartWindow(QWidget* parent = nullptr);

    void setStatus(const QString& text) override;
    void setProgressMaximum(int maximum) override;
    void setProgressValue(int value) override;
    void setWorkMode(const QString& text) override { workMode_ = text; }
    void setServerLabel(const QString& text) override { serverLabel_ = text; }
    void setCaption(const QString& text) override { caption_ = text; }
    // The error stays on the window; Escape, Enter or a click then closes it.
    void showError(const QString& text);

    QString workMode() const { return workMode_; }
    QString caption() const { return caption_; }
    QLabel* statusLabel() const { return status_; }

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* version_;
    QLabel* status_;
    QProgressBar* bar_;
    QString workMode_ = "Lucru local.", serverLabel_, caption_;
    bool failed_ = false;
};

}  // namespace focuvia::ui
