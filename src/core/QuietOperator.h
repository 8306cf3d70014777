// An Operator for runs nobody watches (benchmarks, soak runs): every message gets one
// fixed answer, nothing is recorded or shown, pickers and text input come back empty
// (cancelled), nothing is opened on a desktop. A run that wants to keep the last message
// derives from it and overrides message().
#pragma once

#include "core/Operator.h"

namespace focuvia {

class QuietOperator : public Operator {
public:
    explicit QuietOperator(int answer = ResultOK) : answer_(answer) {}

    int message(const QString&, const QString&, int, int) override { return answer_; }
    void problemHint(const QString&, QObject*) override {}
    void setProgressText(const QString&) override {}
    void setProgressMaximum(int) override {}
    void setProgressPosition(int) override {}
    void progressShow() override {}
    void progressStep() override {}
    void progressHide() override {}
    QString pickFolder(const QString&, const QString&) override { return {}; }
    QString pickOpenFile(const QString&, const QString&, const QString&) override { return {}; }
    QString pickSaveFile(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> askText(const QString&, const QString&, const QString&, bool) override {
        return std::nullopt;
    }
    bool openOnDesktop(const QString&) override { return true; }

private:
    int answer_;
};

// A quiet operator that says yes to every yes/no question (OK to the others) and keeps the
// last message or hint, to report why an unattended run stopped.
class LastMessageOperator : public QuietOperator {
public:
    QString last;
    int message(const QString& title, const QString& text, int buttons, int) override {
        last = title + ": " + QString(text).replace('\r', ' ').trimmed();
        return (buttons & BtnDa) ? ResultDa : ResultOK;
    }
    void problemHint(const QString& text, QObject*) override { last = text; }
};

}  // namespace focuvia
