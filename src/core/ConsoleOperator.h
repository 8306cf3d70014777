// An Operator for scripted runs (focuvia-tool): messages go to standard error, questions
// get one fixed answer, pickers return what was preset, nothing is opened on a desktop.
#pragma once

#include "core/Operator.h"

#include <QStringList>

namespace focuvia {

class ConsoleOperator : public Operator {
public:
    explicit ConsoleOperator(int answerToQuestions = ResultDa) : answer_(answerToQuestions) {}

    int message(const QString& title, const QString& text, int buttons, int kind) override;
    void problemHint(const QString& text, QObject* field) override;
    void setProgressText(const QString& text) override { progressText_ = text; }
    void setProgressMaximum(int) override {}
    void setProgressPosition(int) override {}
    void progressShow() override {}
    void progressStep() override {}
    void progressHide() override {}
    QString pickFolder(const QString&, const QString&) override { return presetFolder; }
    QString pickOpenFile(const QString&, const QString&, const QString&) override { return presetOpenFile; }
    QString pickSaveFile(const QString&, const QString&, const QString&) override { return presetSaveFile; }
    // A password question gets passwordAnswer (what the command read from its standard
    // input), or nothing: cancelled.
    std::optional<QString> askText(const QString&, const QString&, const QString& initial, bool password) override {
        if (password) return passwordAnswer;
        return initial;
    }
    bool openOnDesktop(const QString&) override { return true; }

    QString presetFolder, presetOpenFile, presetSaveFile;
    std::optional<QString> passwordAnswer;
    QStringList errors;  // texts of the error messages shown, for the exit code

private:
    int answer_;
    QString progressText_;
};

}  // namespace focuvia
