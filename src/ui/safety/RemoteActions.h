// Registration of the remote backup window (called by registerServiceActions).
#pragma once

namespace focuvia::actions {
void registerRemoteActions();
}
