// A scripted Operator for tests: records every call and answers from queues.
//   FakeOperator op; op.answers = {ResultDa, ResultNu};   // next two questions
//   ... run the operation ...
//   EXPECT_EQ(op.messages.at(0).text, "\rSterg cererea?");
#pragma once

#include "core/Operator.h"

#include <QStringList>
#include <deque>
#include <vector>

namespace focuvia::test {

struct RecordedMessage {
    QString title;
    QString text;
    int buttons = 0;
    int kind = 0;
};

struct RecordedHint {
    QString text;
    QString field;  // objectName of the field
};

class FakeOperator : public Operator {
public:
    int message(const QString& title, const QString& text, int buttons, int kind) override;
    void problemHint(const QString& text, QObject* field) override;
    void setProgressText(const QString& text) override { progressTexts << text; }
    void setProgressMaximum(int maximum) override { progressMaximum = maximum; }
    void setProgressPosition(int position) override { progressPosition = position; }
    void progressShow() override { progressPosition = 0; progressVisible = true; ++progressShows; }
    void progressStep() override {
        if (progressPosition < progressMaximum) ++progressPosition;
        ++progressSteps;
    }
    void progressHide() override { progressVisible = false; }
    QString pickFolder(const QString& title, const QString&) override;
    QString pickOpenFile(const QString& title, const QString&, const QString&) override;
    QString pickSaveFile(const QString& title, const QString&, const QString&) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& initial,
                                   bool password) override;
    // Records what was handed to the desktop; refuseOpening plays a desktop with no program
    // for the file.
    bool openOnDesktop(const QString& pathOrUrl) override {
        opened << pathOrUrl;
        return !refuseOpening;
    }
    bool refuseOpening = false;

    // Answers, consumed front first. A question with no queued answer gets ResultNu and is
    // counted in unansweredQuestions, so a test sees it.
    std::deque<int> answers;
    std::deque<QString> folders, openFiles, saveFiles;
    std::deque<std::optional<QString>> texts;

    std::vector<RecordedMessage> messages;
    std::vector<RecordedHint> hints;
    QStringList progressTexts, opened, pickerTitles;
    int progressMaximum = 100, progressPosition = 0, progressSteps = 0, progressShows = 0;
    bool progressVisible = false;
    int unansweredQuestions = 0;

    // The last message's text, or empty.
    QString lastText() const { return messages.empty() ? QString() : messages.back().text; }
    QString lastHint() const { return hints.empty() ? QString() : hints.back().text; }
};

}  // namespace focuvia::test
