// The credential store of the remote backup's remembered password: the desktop's
// protected store (QtKeychain: Secret Service, KWallet, Windows credentials); a test
// build names a file instead with the environment variable FOCUVIA_CREDENTIALS_FILE.
#pragma once

#include "safety/remote/Credentials.h"

#include <memory>

namespace focuvia::ui {

std::unique_ptr<remote::CredentialStore> makeCredentialStore();

}  // namespace focuvia::ui
