#include "mailsettings.h"

#include <QSettings>

namespace {

MailPasswordSource &passwordSource()
{
    static MailPasswordSource source;
    return source;
}

} // namespace

MailServerSettings readMailServerSettings()
{
    QSettings s;
    s.beginGroup(QStringLiteral("mail"));
    MailServerSettings m;
    m.enabled = s.value(QStringLiteral("smtpEnabled"), false).toBool();
    m.host = s.value(QStringLiteral("smtpHost")).toString();
    m.port = s.value(QStringLiteral("smtpPort"), 587).toInt();
    m.security = s.value(QStringLiteral("smtpSecurity"), 0).toInt() == 1 ? SmtpSecurity::Tls : SmtpSecurity::StartTls;
    m.user = s.value(QStringLiteral("smtpUser")).toString();
    m.sender = s.value(QStringLiteral("smtpSender")).toString();
    if (m.port <= 0 || m.port > 65535)
        m.port = m.security == SmtpSecurity::Tls ? 465 : 587;
    return m;
}

void writeMailServerSettings(const MailServerSettings &m)
{
    QSettings s;
    s.beginGroup(QStringLiteral("mail"));
    s.setValue(QStringLiteral("smtpEnabled"), m.enabled);
    s.setValue(QStringLiteral("smtpHost"), m.host.trimmed());
    s.setValue(QStringLiteral("smtpPort"), m.port);
    s.setValue(QStringLiteral("smtpSecurity"), int(m.security));
    s.setValue(QStringLiteral("smtpUser"), m.user.trimmed());
    s.setValue(QStringLiteral("smtpSender"), m.sender.trimmed());
}

void setMailPasswordSource(MailPasswordSource source) { passwordSource() = std::move(source); }

std::optional<QString> mailServerPassword(const MailServerSettings &settings)
{
    return passwordSource() ? passwordSource()(settings.passwordKey()) : std::nullopt;
}
