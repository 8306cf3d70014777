// Answering modal dialogs in widget tests by waiting for the dialog itself: the answer runs
// from inside the dialog's own event loop once the dialog is shown and is the active modal
// widget, however long the program takes to get there. No delay is guessed.
//
//   auto answer = answerModal<MemberDialog>([](MemberDialog* d) { ...; d->accept(); });
//   editor.adaugaMembru->click();   // opens the dialog modally; returns once answered
//   EXPECT_TRUE(answer->answered());
//
// Widget test programs only (it needs QApplication).
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>

namespace focuvia::test {

// Answers the next modal window of type T shown while it lives, once.
template <class T>
class ModalAnswer : public QObject {
public:
    explicit ModalAnswer(std::function<void(T*)> answer) : answer_(std::move(answer)) {
        qApp->installEventFilter(this);
    }
    ~ModalAnswer() override {
        if (qApp) qApp->removeEventFilter(this);
    }
    bool answered() const { return answered_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (answered_ || event->type() != QEvent::Show) return false;
        auto* shown = qobject_cast<T*>(watched);
        if (!shown || !shown->isWindow() || shown->windowModality() == Qt::NonModal) return false;
        pending_ = shown;
        // The dialog is being shown from exec(): the answer waits for its event loop.
        QMetaObject::invokeMethod(
            this, [this] { answerWhenActive(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void answerWhenActive() {
        if (answered_ || !pending_) return;
        if (!pending_->isVisible()) {  // shown and closed again before its loop ran
            pending_ = nullptr;
            return;
        }
        if (QApplication::activeModalWidget() != pending_.data()) {
            QMetaObject::invokeMethod(
                this, [this] { answerWhenActive(); }, Qt::QueuedConnection);
            return;
        }
        answered_ = true;
        qApp->removeEventFilter(this);
        T* dialog = pending_.data();
        answer_(dialog);
    }

    std::function<void(T*)> answer_;
    QPointer<T> pending_;
    bool answered_ = false;
};

template <class T>
std::unique_ptr<ModalAnswer<T>> answerModal(std::function<void(T*)> answer) {
    return std::make_unique<ModalAnswer<T>>(std::move(answer));
}

// Waits, processing events, until done() holds or timeoutMs passes (a generous bound for
// a loaded machine); true when it holds.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace focuvia::test
