// The operator as the program's logic sees them: messages and questions, field hints,
// the progress window, file and folder pickers, text input and "open this on the
// desktop". The Qt windows implement it; tests use a scripted fake (tests/support) that
// records every call and answers from a queue, so every message can be checked by its
// exact text without a display.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace focuvia {

// Kinds of Mesaj: caption, icon and colour band.
enum MessageKind { KindWarning = 0, KindError = 1, KindInfo = 2, KindQuestion = 3 };
// Buttons of Mesaj, a set of bits, shown left to right in the order Da, Nu, Renunt, OK,
// then "Deschide folderul" (offered where a file was kept that the operator must find).
// BtnNuDefault is no button: it makes Nu the default one (Enter answers Nu) where the
// question guards something that should not go ahead by a careless key press.
enum MessageButton { BtnDa = 1, BtnNu = 2, BtnOK = 4, BtnRenunt = 8, BtnFolder = 16, BtnNuDefault = 32 };
// Results of Mesaj. Escape and "no buttons" give ResultRenunt.
enum MessageResult { ResultOK = 1, ResultRenunt = 2, ResultDa = 6, ResultNu = 7, ResultFolder = 16 };

class Operator {
public:
    virtual ~Operator() = default;

    // Mesaj(title, text, buttons, kind) -> result. Texts use "\r" as line break.
    virtual int message(const QString& title, const QString& text, int buttons, int kind) = 0;
    // ProblemHint: a balloon "Problema !" at the field for 5 s; does not stop the caller.
    virtual void problemHint(const QString& text, QObject* field) = 0;

    // The progress window: set text/maximum/position, then show, step, hide.
    virtual void setProgressText(const QString& text) = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual void progressShow() = 0;
    virtual void progressStep() = 0;
    virtual void progressHide() = 0;

    // Pickers: an empty text means the operator cancelled.
    virtual QString pickFolder(const QString& title, const QString& start) = 0;
    virtual QString pickOpenFile(const QString& title, const QString& filter, const QString& start) = 0;
    virtual QString pickSaveFile(const QString& title, const QString& filter, const QString& suggested) = 0;
    // The same for callers that ask their own question before replacing a file, so the
    // picker must not ask a second time.
    virtual QString pickSaveFileWithoutOverwriteQuestion(const QString& title, const QString& filter,
                                                         const QString& suggested) {
        return pickSaveFile(title, filter, suggested);
    }
    // A line of text; nullopt when cancelled. password hides the typing.
    virtual std::optional<QString> askText(const QString& title, const QString& label,
                                           const QString& initial, bool password = false) = 0;

    // Hands a document, folder or address to the desktop's default application; never waits
    // for it. false when nothing on the desktop took it (documents: see ShowDocument).
    virtual bool openOnDesktop(const QString& pathOrUrl) = 0;
};

// Convenience wrappers with the usual button sets.
inline void showError(Operator& op, const QString& title, const QString& text) {
    op.message(title, text, BtnOK, KindError);
}
inline void showInfo(Operator& op, const QString& title, const QString& text) {
    op.message(title, text, BtnOK, KindInfo);
}
inline void showWarning(Operator& op, const QString& title, const QString& text) {
    op.message(title, text, BtnOK, KindWarning);
}
inline bool askYesNo(Operator& op, const QString& title, const QString& text, int kind = KindQuestion) {
    return op.message(title, text, BtnDa | BtnNu, kind) == ResultDa;
}

}  // namespace focuvia
