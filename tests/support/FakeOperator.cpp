// Scripted operator for tests.
#include "support/FakeOperator.h"

namespace focuvia::test {

// Each call is recorded before it is answered, so a test can check it even when nothing was
// queued. Answers leave their queue from the front, and an empty queue gives a fixed fallback
// instead of an error. The pickers and askText share one title list, in call order, but take their
// answers from separate queues.
int FakeOperator::message(const QString& title, const QString& text, int buttons, int kind) {
    messages.push_back({title, text, buttons, kind});
    // A message without buttons returns before the queue is read, so it never uses up an answer.
    if (buttons == 0) return ResultRenunt;
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    if (buttons & (BtnDa | BtnNu)) {
        ++unansweredQuestions;
        return ResultNu;
    }
    return ResultOK;
}

void FakeOperator::problemHint(const QString& text, QObject* field) {
    hints.push_back({text, field ? field->objectName() : QString()});
}

template <typename Q>
static QString takeFront(Q& q) {
    if (q.empty()) return {};
    QString v = q.front();
    q.pop_front();
    return v;
}

QString FakeOperator::pickFolder(const QString& title, const QString&) {
    pickerTitles << title;
    return takeFront(folders);
}
QString FakeOperator::pickOpenFile(const QString& title, const QString&, const QString&) {
    pickerTitles << title;
    return takeFront(openFiles);
}
QString FakeOperator::pickSaveFile(const QString& title, const QString&, const QString&) {
    pickerTitles << title;
    return takeFront(saveFiles);
}
std::optional<QString> FakeOperator::askText(const QString& title, const QString&, const QString&, bool) {
    pickerTitles << title;
    // The caller sees an empty queue and a queued nullopt as the same result.
    if (texts.empty()) return std::nullopt;
    auto v = texts.front();
    texts.pop_front();
    return v;
}

}  // namespace focuvia::test
