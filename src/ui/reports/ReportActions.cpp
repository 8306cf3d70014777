// The operations of this subsystem's windows, registered by name for the other windows.
#include "ui/Actions.h"

namespace focuvia::actions {

void registerReportActions() {
}

}  // namespace focuvia::actions
