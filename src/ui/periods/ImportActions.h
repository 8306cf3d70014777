// The import menu entries of the working-month window ("Import din VMG", "Import din ASF").
#pragma once

namespace focuvia::actions {

// Registers actions::kImportMenu (args "kind": "VMG" or "ASF").
void registerImportActions();

}  // namespace focuvia::actions
