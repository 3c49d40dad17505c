#pragma once

#include <QString>

#include <functional>
#include <optional>

// The company's mail server, for sending documents directly rather than through the mail
// program: kept in the user's settings, the password in the desktop's keychain (never in the
// settings file), under passwordKey().

enum class SmtpSecurity {
    StartTls = 0, // plain connection upgraded by STARTTLS, usually port 587
    Tls = 1,      // TLS from the first byte, usually port 465
};

struct MailServerSettings
{
    bool enabled = false;
    QString host;
    int port = 587;
    SmtpSecurity security = SmtpSecurity::StartTls;
    QString user;
    QString sender; // the From address
    // Set up enough to offer: switched on, with a server and a sender.
    bool usable() const { return enabled && !host.trimmed().isEmpty() && !sender.trimmed().isEmpty(); }
    // The keychain entry of the password: one per account on a server.
    QString passwordKey() const { return QStringLiteral("smtp:%1@%2").arg(user, host); }
};

MailServerSettings readMailServerSettings();
void writeMailServerSettings(const MailServerSettings &settings);

// The keychain belongs to the program: it installs the reader at start; tests install their own.
using MailPasswordSource = std::function<std::optional<QString>(const QString &key)>;
void setMailPasswordSource(MailPasswordSource source);
// Nothing without a source or a stored password.
std::optional<QString> mailServerPassword(const MailServerSettings &settings);
