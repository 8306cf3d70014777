// The operations of the documents subsystem, registered by name for the other windows:
// numbering and dating from the register, the listings of dispositions, forms,
// inquiries and referats, and the administration's "Modifica modele de listare" menu.
#include "ui/Actions.h"

#include "applications/aid/Aid.h"
#include "core/Helpers.h"
#include "documents/Dispositions.h"
#include "documents/Forms.h"
#include "documents/Models.h"
#include "documents/Numbering.h"
#include "documents/rtf/RTFReplace.h"
#include "periods/months/Months.h"
#include "reports/xlsx/XlsxTemplate.h"
#include "storage/ChangeLog.h"
#include "ui/documents/DocumentDialogs.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>

namespace focuvia::actions {

namespace {

// Binds action names to the document operations, so that a caller needs only the name and a map of
// arguments. The dialog-driven actions take one path: check what they need, show the dialog, then
// run the operation with the dialog's input inside guarded, which turns an exception into a
// message and a false result. The handlers keep no state of their own; database, workplace,
// settings and operator come with the context on every call. Refusing, cancelling and failing all
// give false, so the caller cannot tell them apart by the result.
QWidget* parentOf(AppContext& ctx) {
    QWidget* active = QApplication::activeWindow();
    return active ? active : ctx.mainWindow;
}

// The register starts the numbering only while it shows an application (its row comes
// as "nrcrt"); otherwise the hint goes to the button just pressed.
bool registerShowsApplication(AppContext& ctx, const QVariantMap& args) {
    // Only the presence of the key counts, not its value.
    if (args.contains("nrcrt")) return true;
    ctx.op.problemHint("Nu aveti afisata nici o cerere!", QApplication::focusWidget());
    return false;
}

// The month is read from the settings at each call, which in the dialog actions is after the
// dialog was accepted.
int workingMonthKey(AppContext& ctx) { return MonthKey(months::workingMonth(ctx.settings)); }

// An error the operation does not expect ends it and is shown with its own text, titled
// by the operation.
template <typename F>
QVariant guarded(AppContext& ctx, const QString& title, F&& fn) {
    // The three error types with a message() of their own are caught ahead of std::exception,
    // whose text is read from what() as UTF-8. An exception outside these four types passes
    // through to the caller.
    try {
        return fn();
    } catch (const StorageError& e) {
        ctx.op.message(title, e.message(), BtnOK, KindError);
    } catch (const RtfError& e) {
        ctx.op.message(title, e.message(), BtnOK, KindError);
    } catch (const XlsxError& e) {
        ctx.op.message(title, e.message(), BtnOK, KindError);
    } catch (const std::exception& e) {
        ctx.op.message(title, QString::fromUtf8(e.what()), BtnOK, KindError);
    }
    return QVariant(false);
}

void addLog(AppContext& ctx, const QString& title, const QString& text) {
    // A failed log entry is shown under the same title, but its result is dropped, so it does not
    // change what the action returns.
    guarded(ctx, title, [&] {
        AddLog(ctx.db, ctx.workplace, text);
        return QVariant(true);
    });
}

bool pickSeparateKind(AppContext& ctx, const QVariantMap& args, docs::DispositionKind& kind) {
    // A kind given in the arguments skips the menu. The caller passes kind in unset, so it may be
    // read only after this function returns true.
    if (args.contains("kind")) return docs::parseDispositionKind(args.value("kind").toString(), kind);
    QMenu menu(parentOf(ctx));
    const std::pair<const char*, docs::DispositionKind> entries[] = {
        {"Dispozitie de Stabilire Separata", docs::DispositionKind::Stabilire},
        {"Dispozitie de Modificare", docs::DispositionKind::Modificare},
        {"Dispozitie de Incetare", docs::DispositionKind::Incetare},
        {"Dispozitie de Respingere", docs::DispositionKind::Respingere}};
    // The enum value travels as an int in the action's data and is turned back into a kind after
    // the choice.
    for (const auto& [text, k] : entries) menu.addAction(text)->setData(int(k));
    QAction* chosen = menu.exec(QCursor::pos());
    // Closing the menu without a choice gives a null action, which ends the whole operation.
    if (!chosen) return false;
    kind = docs::DispositionKind(chosen->data().toInt());
    return true;
}

QVariant modelsMenu(AppContext& ctx, const QVariantMap& args) {
    // With a model named, the call works without a menu: "restore" restores it and returns that
    // call's answer, while any other mode, or none, edits it and returns true. An unknown model
    // gives false.
    if (args.contains("model")) {
        const docs::ModelInfo* m = docs::findModel(args.value("model").toString());
        if (!m) return false;
        if (args.value("mode").toString() == "restore") return docs::RefaModele(ctx.workplace, ctx.op, *m);
        docs::EditModele(ctx.workplace, ctx.op, *m);
        return true;
    }
    QMenu menu(parentOf(ctx));
    QMenu* forms = menu.addMenu("Model Cerere");
    for (const docs::ModelInfo& m : docs::models()) {
        const QString file = QString::fromLatin1(m.file);
        // Models whose file name begins with "ModCerere", in any letter case, are grouped under
        // "Model Cerere"; the others go straight into the main menu.
        QMenu* sub = file.startsWith("ModCerere", Qt::CaseInsensitive) ? forms->addMenu(m.menu) : menu.addMenu(m.menu);
        // The handlers hold m by reference and run only inside menu.exec below, after the loop has
        // ended, so the entries of docs::models() must outlive the loop.
        sub->addAction("Modifica modelul", [&ctx, &m] { docs::EditModele(ctx.workplace, ctx.op, m); });
        sub->addAction("Refa modelul initial", [&ctx, &m] { docs::RefaModele(ctx.workplace, ctx.op, m); });
    }
    menu.exec(QCursor::pos());
    // The menu form returns true whatever was chosen, even when it was dismissed.
    return true;
}

}  // namespace

void registerDocumentActions() {
    // "&Numeroteaza dispozitiile": the log entry is written whenever the dialog closes.
    registerAction(kNumberDispositions, [](AppContext& ctx, const QVariantMap& args) -> QVariant {
        if (!registerShowsApplication(ctx, args)) return false;
        docui::NumberingDialog dialog(ctx.op, parentOf(ctx));
        // Stays false when the dialog is cancelled or the operation throws; in both cases control
        // still reaches the log entry below.
        QVariant result = false;
        if (dialog.exec() == QDialog::Accepted)
            result = guarded(ctx, dialog.windowTitle(), [&] {
                // The dialog is closed by now but still exists on the stack, so its fields can be
                // read.
                return QVariant(docs::numberDispositions(ctx.db, ctx.workplace, ctx.op, workingMonthKey(ctx),
                                                         dialog.input()));
            });
        addLog(ctx, dialog.windowTitle(), docs::kNumberingLog);
        return result;
    });
    registerAction(kNumberDates, [](AppContext& ctx, const QVariantMap& args) -> QVariant {
        // Without an application in the register the action ends here, before the dialog and
        // without a log entry.
        if (!registerShowsApplication(ctx, args)) return false;
        docui::DatingDialog dialog(ctx.op, parentOf(ctx));
        QVariant result = false;
        if (dialog.exec() == QDialog::Accepted)
            result = guarded(ctx, dialog.windowTitle(), [&] {
                return QVariant(docs::setApplicationDates(ctx.db, ctx.workplace, ctx.op, workingMonthKey(ctx),
                                                          dialog.input()));
            });
        // As with numbering, this is outside the accepted branch, so a cancelled dialog is logged
        // too.
        addLog(ctx, dialog.windowTitle(), docs::kDatingLog);
        return result;
    });
    // Args: "kind" (optional): "APROBAT", "MODIFICAT", "INCETAT", "RESPINS" or the model's
    // name; without it the four listings are offered.
    registerAction(kDispositionsSeparate, [](AppContext& ctx, const QVariantMap& args) -> QVariant {
        docs::DispositionKind kind;
        // The kind is settled before the dialog opens; giving up at either point lists nothing.
        if (!pickSeparateKind(ctx, args, kind)) return false;
        docui::SeparateDialog dialog(ctx.op, parentOf(ctx));
        if (dialog.exec() != QDialog::Accepted) return false;
        return guarded(ctx, dialog.windowTitle(), [&] {
            return QVariant(docs::listSeparateDispositions(ctx.db, ctx.workplace, ctx.settings, ctx.op,
                                                           aid::loadedBrackets(), workingMonthKey(ctx), kind,
                                                           dialog.input()));
        });
    });
    registerAction(kDispositionSingle, [](AppContext& ctx, const QVariantMap&) -> QVariant {
        // No register row is needed, since the disposition's number is typed in the dialog. The
        // settings go along because the dialog loads its texts from them and saves them back.
        docui::SingleDialog dialog(ctx.settings, ctx.op, parentOf(ctx));
        if (dialog.exec() != QDialog::Accepted) return false;
        return guarded(ctx, dialog.windowTitle(), [&] {
            return QVariant(docs::listSingleDisposition(ctx.db, ctx.workplace, ctx.settings, ctx.op,
                                                        workingMonthKey(ctx), dialog.input()));
        });
    });
    // Args: "nrcrt", "short" (bool).
    registerAction(kApplicationForm, [](AppContext& ctx, const QVariantMap& args) -> QVariant {
        if (!args.contains("nrcrt")) return false;
        // A missing "short" reads as false and gives the full form.
        const auto kind = args.value("short").toBool() ? docs::FormKind::Short : docs::FormKind::Full;
        return guarded(ctx, "Listare formular", [&] {
            return QVariant(docs::produceForm(ctx.db, ctx.workplace, ctx.settings, ctx.op, kind,
                                              args.value("nrcrt").toLongLong(), QDate::currentDate()));
        });
    });
    // Args: "nrcrt", "mode": "add" (default), "show", "delete".
    registerAction(kSocialInquiry, [](AppContext& ctx, const QVariantMap& args) -> QVariant {
        if (!args.contains("nrcrt")) return false;
        // A value that is not a number converts to 0 here.
        const qint64 nrcrt = args.value("nrcrt").toLongLong();
        // Only "show" and "delete" are told apart; any other mode text goes on to produce the
        // inquiry, just as "add" does.
        const QString mode = args.value("mode", "add").toString();
        if (mode == "show") return docs::showInquiry(ctx.workplace, ctx.op, nrcrt);
        if (mode == "delete") return docs::deleteInquiry(ctx.workplace, ctx.op, nrcrt);
        return guarded(ctx, "Ancheta sociala", [&] {
            // The inquiry is made by the same produceForm as the application forms, chosen by
            // FormKind::Inquiry and dated today.
            return QVariant(docs::produceForm(ctx.db, ctx.workplace, ctx.settings, ctx.op, docs::FormKind::Inquiry,
                                              nrcrt, QDate::currentDate()));
        });
    });
    registerAction(kReferats, [](AppContext& ctx, const QVariantMap&) -> QVariant {
        docui::ReferatDialog dialog(ctx.op, parentOf(ctx));
        if (dialog.exec() != QDialog::Accepted) return false;
        return guarded(ctx, dialog.windowTitle(), [&] {
            return QVariant(
                docs::listReferats(ctx.db, ctx.workplace, ctx.settings, ctx.op, workingMonthKey(ctx), dialog.input()));
        });
    });
    // "Modifica modele de listare". Args (optional): "model" (file name) and "mode"
    // ("edit" or "restore"); without them the models menu is shown.
    registerAction(kEditModels, modelsMenu);
}

}  // namespace focuvia::actions
