/*
 * Provides a settings page for sending documents by mail: the message text with placeholders and
 * an optional outgoing mail server. load fills the widgets from the stored settings, server
 * collects the server fields, and save writes the text and those fields back. The password is
 * never filled in or saved here; it is only handed to the caller through typedPassword.
 */
#include "mailsettingspage.h"

#include "mailmessage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

MailSettingsPage::MailSettingsPage(QWidget *parent) : QWidget(parent)
{
    auto *textGroup = new QGroupBox(QStringLiteral("Текст письма с документом"), this);
    edTemplate = new QPlainTextEdit(textGroup);
    edTemplate->setObjectName(QStringLiteral("edMailTemplate"));
    edTemplate->setTabChangesFocus(true);
    // The whole default text without scrolling.
    edTemplate->setMinimumHeight(edTemplate->fontMetrics().lineSpacing() * 7 + 12);
    auto *fields = new QLabel(QStringLiteral("Поля: {контакт}, {документ}, {номер}, {менеджер}"), textGroup);
    auto *reset = new QPushButton(QStringLiteral("По умолчанию"), textGroup);
    // Resets only the editor's text; nothing is stored until save.
    connect(reset, &QPushButton::clicked, edTemplate, [this] { edTemplate->setPlainText(defaultMailTemplate()); });
    auto *textRow = new QHBoxLayout;
    textRow->addWidget(fields, 1);
    textRow->addWidget(reset);
    auto *textLayout = new QVBoxLayout(textGroup);
    textLayout->addWidget(edTemplate);
    textLayout->addLayout(textRow);

    grpServer = new QGroupBox(QStringLiteral("Отправлять через почтовый сервер организации"), this);
    grpServer->setObjectName(QStringLiteral("grpMailServer"));
    grpServer->setCheckable(true);
    edHost = new QLineEdit(grpServer);
    edHost->setObjectName(QStringLiteral("edMailHost"));
    edHost->setPlaceholderText(QStringLiteral("smtp.организация.ru"));
    edPort = new QSpinBox(grpServer);
    edPort->setObjectName(QStringLiteral("edMailPort"));
    edPort->setRange(1, 65535);
    cbSecurity = new QComboBox(grpServer);
    cbSecurity->setObjectName(QStringLiteral("cbMailSecurity"));
    cbSecurity->addItems({QStringLiteral("STARTTLS (обычно порт 587)"), QStringLiteral("TLS (обычно порт 465)")});
    // The usual port follows the mode while the port is the other mode's usual one.
    connect(cbSecurity, &QComboBox::currentIndexChanged, edPort, [this](int index) {
        // Switching to TLS while the port is 587 sets it to 465, and back again. A custom port
        // such as 2525 is kept.
        if (edPort->value() == 587 || edPort->value() == 465)
            edPort->setValue(index == int(SmtpSecurity::Tls) ? 465 : 587);
    });
    edUser = new QLineEdit(grpServer);
    edUser->setObjectName(QStringLiteral("edMailUser"));
    edPassword = new QLineEdit(grpServer);
    edPassword->setObjectName(QStringLiteral("edMailPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edSender = new QLineEdit(grpServer);
    edSender->setObjectName(QStringLiteral("edMailSender"));
    edSender->setPlaceholderText(QStringLiteral("имя@организация.ru"));
    auto *serverForm = new QFormLayout(grpServer);
    serverForm->addRow(QStringLiteral("Сервер"), edHost);
    serverForm->addRow(QStringLiteral("Порт"), edPort);
    serverForm->addRow(QStringLiteral("Шифрование"), cbSecurity);
    serverForm->addRow(QStringLiteral("Пользователь"), edUser);
    serverForm->addRow(QStringLiteral("Пароль"), edPassword);
    serverForm->addRow(QStringLiteral("Адрес отправителя"), edSender);
    edPassword->setToolTip(QStringLiteral("Пароль хранится в связке ключей рабочего стола, не в файле настроек"));
    grpServer->setToolTip(QStringLiteral("Без почтового сервера письма передаются почтовой программе рабочего места"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(textGroup, 1);
    layout->addWidget(grpServer);
}

void MailSettingsPage::load(bool passwordStored)
{
    edTemplate->setPlainText(mailTemplateSetting());
    const MailServerSettings s = readMailServerSettings();
    grpServer->setChecked(s.enabled);
    edHost->setText(s.host);
    // The mode is set before the port. Otherwise the index change above could move a stored usual
    // port to the other mode's usual one.
    cbSecurity->setCurrentIndex(int(s.security));
    edPort->setValue(s.port);
    edUser->setText(s.user);
    edSender->setText(s.sender);
    // The field always starts empty; the placeholder only tells whether a password is already
    // stored.
    edPassword->clear();
    edPassword->setPlaceholderText(passwordStored ? QStringLiteral("сохранен; введите новый, чтобы заменить") : QString());
}

MailServerSettings MailSettingsPage::server() const
{
    // Host, user and sender are trimmed. Combo index 1 means TLS and any other index STARTTLS,
    // matching the order of the items added.
    return {.enabled = grpServer->isChecked(),
            .host = edHost->text().trimmed(),
            .port = edPort->value(),
            .security = cbSecurity->currentIndex() == 1 ? SmtpSecurity::Tls : SmtpSecurity::StartTls,
            .user = edUser->text().trimmed(),
            .sender = edSender->text().trimmed()};
}

QString MailSettingsPage::typedPassword() const { return edPassword->text(); }

// Writes only the message text and the server fields; the typed password is not part of either.
void MailSettingsPage::save()
{
    setMailTemplateSetting(edTemplate->toPlainText());
    writeMailServerSettings(server());
}
