#pragma once

#include <QHash>
#include <QString>

#include <optional>

// Where the automatic-logon password is kept: the desktop's keychain (secret service), never
// the settings file. Tests install an in-memory vault.
class PasswordVault
{
public:
    virtual ~PasswordVault() = default;
    // Nothing when there is no keychain or no password stored for the login.
    virtual std::optional<QString> read(const QString &login) = 0;
    virtual bool write(const QString &login, const QString &password) = 0;
    virtual void remove(const QString &login) = 0;

    static PasswordVault &instance();
    static void setInstance(PasswordVault *vault); // not owned; nullptr restores the keychain
};

class MemoryVault final : public PasswordVault
{
public:
    std::optional<QString> read(const QString &login) override;
    bool write(const QString &login, const QString &password) override;
    void remove(const QString &login) override;
    QHash<QString, QString> passwords;
};
