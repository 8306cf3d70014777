/*
 * Picks where the remembered password is kept and hides that choice behind one store interface.
 * makeCredentialStore looks at the environment first, then falls back to the kind of store chosen
 * at compile time. With a keychain, reading, writing and erasing each build a job on the stack and
 * hand it to runJob, which waits for its end.
 */
#include "ui/safety/RemoteCredentials.h"

#include <QEventLoop>

#ifdef FOCUVIA_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace focuvia::ui {

namespace {

#ifdef FOCUVIA_HAVE_KEYCHAIN
const QString kService = QStringLiteral("Focuvia");
const QString kKey = QStringLiteral("remote-backup");

// Runs a keychain job to its end, keeping the window responsive.
bool runJob(QKeychain::Job& job) {
    QEventLoop loop;
    // Connected before the start, so the loop cannot miss the end of the job.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    // The job lives on the caller's stack; by default QtKeychain would delete it by itself after
    // finishing.
    job.setAutoDelete(false);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

class KeychainStore : public remote::CredentialStore {
public:
    std::optional<QString> readPassword() override {
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(kKey);
        if (!runJob(job)) return std::nullopt;
        return job.textData();
    }
    bool writePassword(const QString& password) override {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(kKey);
        job.setTextData(password);
        return runJob(job);
    }
    bool erasePassword() override {
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(kKey);
        // An entry that was not there counts as erased, since the outcome is the same.
        return runJob(job) || job.error() == QKeychain::EntryNotFound;
    }
};
#endif

#ifndef FOCUVIA_HAVE_KEYCHAIN
// No protected store on this machine: nothing is remembered.
class NoStore : public remote::CredentialStore {
public:
    std::optional<QString> readPassword() override { return std::nullopt; }
    bool writePassword(const QString&) override { return false; }
    bool erasePassword() override { return true; }
};
#endif

}  // namespace

std::unique_ptr<remote::CredentialStore> makeCredentialStore() {
    const QString file = qEnvironmentVariable("FOCUVIA_CREDENTIALS_FILE");
    if (!file.isEmpty()) return std::make_unique<remote::FileCredentialStore>(file);
#ifdef FOCUVIA_HAVE_KEYCHAIN
    return std::make_unique<KeychainStore>();
#else
    return std::make_unique<NoStore>();
#endif
}

}  // namespace focuvia::ui
