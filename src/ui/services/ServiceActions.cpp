// The operations of this subsystem's windows, registered by name for the other windows.
#include "ui/Actions.h"

#include "ui/safety/RemoteActions.h"
#include "ui/services/SuggestionDialog.h"

namespace focuvia::actions {

void registerServiceActions() {
    // "Condica de sugestii": true when a suggestion was sent.
    registerAction(kSuggestions, [](AppContext& ctx, const QVariantMap&) -> QVariant {
        return ui::sendSuggestion(ctx);
    });
    // "Copie / Recupereaza date la Distanta".
    registerRemoteActions();
}

}  // namespace focuvia::actions
