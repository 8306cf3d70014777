// DownloadToFile: an HTTP GET whose body goes to a file, and the maker's addresses the
// program reads from the per-machine settings (empty means not configured).
#pragma once

#include "core/Settings.h"
#include "core/Workplace.h"
#include "safety/remote/RemoteExchange.h"

#include <QString>
#include <optional>

namespace focuvia::http {

// Per-machine settings (section "95" of DOD.dII).
inline constexpr const char* kAddressFileUrlKey = "AdresaSalvari";   // https URL of the address file
inline constexpr const char* kServerKey = "ServerSalvari";           // "host[:port]" instead of the address file
inline constexpr const char* kServerCaKey = "CASalvari";             // PEM file of the CA to trust, else the system's
inline constexpr const char* kSuggestionUrlKey = "AdresaSugestii";   // the suggestion endpoint

enum DownloadResult { DownloadOk = 0, DownloadCannotCreate = 1, DownloadNoConnection = 2 };

struct DownloadOptions {
    int timeoutMs = 30000;
    bool httpsOnly = false;
};

// Fetches url (agent "Sugestii", always a fresh copy: no cache) and writes the body to
// path in blocks of 1024 bytes as they come, keeping the event loop running. 0 success;
// 1 the file cannot be created; 2 no connection, an empty or non-HTTP address (or plain
// HTTP when httpsOnly), an HTTP error status, or a transfer broken half-way (the partial
// file is then removed).
int DownloadToFile(const QString& url, const QString& path, const DownloadOptions& options = {});

// The remote backup server's address before an exchange: the per-machine "ServerSalvari"
// when set, otherwise the address file downloaded over HTTPS from "AdresaSalvari"
// (TempFileName("Down", ".txt"), deleted after reading) and validated. nullopt: no
// address ("Nu aveti internet!").
std::optional<remote::ServerAddress> FetchServerAddress(const Workplace& w, const Settings& settings,
                                                        const DownloadOptions& options = {});
// The same with the reason when there is no address: "Serverul de salvari nu este
// configurat" when neither setting is there, "Adresa serverului nu este corecta" for a
// "ServerSalvari" that is not a HOST[:PORT], empty (no internet) otherwise.
remote::AddressLookup LookupServerAddress(const Workplace& w, const Settings& settings,
                                          const DownloadOptions& options = {});

}  // namespace focuvia::http
