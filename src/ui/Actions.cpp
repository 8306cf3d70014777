// Registry of the operations windows start in other subsystems.
#include "ui/Actions.h"

#include <map>

namespace focuvia::actions {

// The map is a function-local static, built on first use, so a registration can come at any
// moment, even during static initialisation.
static std::map<QString, Handler>& registry() {
    static std::map<QString, Handler> all;
    return all;
}

// A second registration under the same id replaces the first handler.
void registerAction(const QString& id, Handler handler) { registry()[id] = std::move(handler); }

bool hasAction(const QString& id) { return registry().count(id) > 0; }

QVariant runAction(const QString& id, AppContext& ctx, const QVariantMap& args) {
    auto it = registry().find(id);
    if (it == registry().end()) {
        ctx.op.message("Informatie", "\rAceasta functie nu este inca disponibila.", BtnOK, KindInfo);
        return {};
    }
    return it->second(ctx, args);
}

void registerAll() {
    static bool done = false;
    if (done) return;
    // Set before the registrations, so a repeated call, even one from inside them, returns at the
    // top.
    done = true;
    registerPeriodActions();
    registerRegisterActions();
    registerDocumentActions();
    registerReportActions();
    registerSafetyActions();
    registerServiceActions();
}

}  // namespace focuvia::actions
