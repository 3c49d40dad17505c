/*
 * Keeps the automatic-logon password per login in the desktop keychain through QtKeychain, under a
 * fixed service name. Each operation builds a job on the stack and runs it to completion in a
 * local event loop, so callers see a plain blocking call. instance() returns an installed
 * replacement such as MemoryVault if there is one, else a keychain vault made on first use.
 */
#include "passwordvault.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

const QString Service = QStringLiteral("solvera");

// Runs a keychain job to its end. Without a secret service it ends at once with an error.
bool runJob(QKeychain::Job &job)
{
    // Blocks in a nested event loop until the job emits finished; other events are processed
    // meanwhile.
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

class KeychainVault final : public PasswordVault
{
public:
    std::optional<QString> read(const QString &login) override
    {
        QKeychain::ReadPasswordJob job(Service);
        // The job lives on the stack, so it must not delete itself when it finishes.
        job.setAutoDelete(false);
        job.setKey(login);
        if (!runJob(job))
            return std::nullopt;
        return job.textData();
    }
    bool write(const QString &login, const QString &password) override
    {
        QKeychain::WritePasswordJob job(Service);
        job.setAutoDelete(false);
        job.setKey(login);
        job.setTextData(password);
        return runJob(job);
    }
    void remove(const QString &login) override
    {
        QKeychain::DeletePasswordJob job(Service);
        job.setAutoDelete(false);
        job.setKey(login);
        // A failed delete is ignored; remove reports nothing.
        runJob(job);
    }
};

PasswordVault *g_vault = nullptr;

} // namespace

PasswordVault &PasswordVault::instance()
{
    static KeychainVault keychain;
    // The keychain vault is built on first use either way, but serves only while no replacement is
    // installed.
    return g_vault ? *g_vault : keychain;
}

void PasswordVault::setInstance(PasswordVault *vault) { g_vault = vault; }

std::optional<QString> MemoryVault::read(const QString &login)
{
    const auto it = passwords.constFind(login);
    if (it == passwords.constEnd())
        return std::nullopt;
    return *it;
}

// Replaces any earlier password for the login and never fails.
bool MemoryVault::write(const QString &login, const QString &password)
{
    passwords.insert(login, password);
    return true;
}

void MemoryVault::remove(const QString &login) { passwords.remove(login); }
