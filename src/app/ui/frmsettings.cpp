/*
 * A settings dialog with four tabs: the project with its MySQL connection and TLS mode, FTP
 * access, the file server path and mail. The dialog's values live in m_values, not in the boxes:
 * showEvent copies them into the boxes, and accept checks the boxes, copies them back and only
 * then stores the TLS choice and the mail password. reject refills the boxes from m_values, so
 * nothing typed survives a cancel. The TLS mode and CA file are seeded from storage at
 * construction, and a later setValues replaces them.
 */
#include "frmsettings.h"

#include "dialogbuttons.h"
#include "frmuniversal.h"
#include "mailsettingspage.h"
#include "passwordvault.h"
#include "services.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A line edit that hides what is typed, used for every password box on the tabs.
QLineEdit *masked(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

} // namespace

TfrmSettings::TfrmSettings(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройки"));
    tabs = new QTabWidget(this);

    auto *main = new QWidget;
    edProjectName = new QLineEdit(main);
    edProjectUrl = new QLineEdit(main);
    edProjectPassword = masked(main);
    auto *project = new QFormLayout;
    project->addRow(QStringLiteral("Наименование проекта"), edProjectName);
    project->addRow(QStringLiteral("Адрес сайта"), edProjectUrl);
    auto *pwGroup = new QGroupBox(QStringLiteral("Пароль на файл проекта"), main);
    auto *pwForm = new QFormLayout(pwGroup);
    pwForm->addRow(QStringLiteral("Пароль"), edProjectPassword);
    auto *sqlGroup = new QGroupBox(QStringLiteral("Параметры MySQL"), main);
    edServer = new QLineEdit(sqlGroup);
    edServer->setPlaceholderText(QStringLiteral("сервер, резервный сервер …"));
    edPort = new QLineEdit(sqlGroup);
    edPort->setMaximumWidth(80);
    edDatabase = new QLineEdit(sqlGroup);
    edUsername = new QLineEdit(sqlGroup);
    edPassword = masked(sqlGroup);
    auto *sqlForm = new QFormLayout(sqlGroup);
    sqlForm->addRow(QStringLiteral("Сервер"), edServer);
    sqlForm->addRow(QStringLiteral("Порт"), edPort);
    sqlForm->addRow(QStringLiteral("База данных"), edDatabase);
    sqlForm->addRow(QStringLiteral("Пользователь"), edUsername);
    sqlForm->addRow(QStringLiteral("Пароль"), edPassword);
    // Workstations in other offices reach the server over networks others can read.
    cbTls = new QComboBox(sqlGroup);
    cbTls->addItems({QStringLiteral("Без шифрования"), QStringLiteral("Шифровать"),
                     QStringLiteral("Шифровать и проверять сертификат сервера")});
    edTlsCa = new QLineEdit(sqlGroup);
    edServer->setObjectName(QStringLiteral("edServer"));
    edPort->setObjectName(QStringLiteral("edPort"));
    edDatabase->setObjectName(QStringLiteral("edDatabase"));
    edUsername->setObjectName(QStringLiteral("edUsername"));
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edProjectUrl->setObjectName(QStringLiteral("edProjectUrl"));
    cbTls->setObjectName(QStringLiteral("cbTls"));
    edTlsCa->setObjectName(QStringLiteral("edTlsCa"));
    edTlsCa->setPlaceholderText(QStringLiteral("ca.pem"));
    sqlForm->addRow(QStringLiteral("Шифрование"), cbTls);
    sqlForm->addRow(QStringLiteral("Сертификат ЦС"), edTlsCa);
    // The CA box is enabled only when the chosen index equals TlsMode::VerifyServer, so the
    // combo's item order must follow that enum. Using edTlsCa as the context ends the connection
    // when that box is destroyed.
    connect(cbTls, &QComboBox::currentIndexChanged, edTlsCa,
            [this](int index) { edTlsCa->setEnabled(index == int(TlsMode::VerifyServer)); });
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->addLayout(project);
    mainLayout->addWidget(pwGroup);
    mainLayout->addWidget(sqlGroup);
    mainLayout->addStretch();
    tabs->addTab(main, QStringLiteral("Основные параметры"));

    auto *ftp = new QWidget;
    auto *ftpGroup = new QGroupBox(QStringLiteral("FTP доступ"), ftp);
    edFtpServer = new QLineEdit(ftpGroup);
    edFtpUsername = new QLineEdit(ftpGroup);
    edFtpPassword = masked(ftpGroup);
    auto *ftpForm = new QFormLayout(ftpGroup);
    ftpForm->addRow(QStringLiteral("Адрес FTP сервера"), edFtpServer);
    ftpForm->addRow(QStringLiteral("Пользователь"), edFtpUsername);
    ftpForm->addRow(QStringLiteral("Пароль"), edFtpPassword);
    auto *ftpLayout = new QVBoxLayout(ftp);
    ftpLayout->addWidget(ftpGroup);
    ftpLayout->addStretch();
    tabs->addTab(ftp, QStringLiteral("FTP"));

    auto *files = new QWidget;
    edFileServer = new QLineEdit(files);
    auto *filesForm = new QFormLayout(files);
    filesForm->addRow(QStringLiteral("Путь к данным проектов"), edFileServer);
    tabs->addTab(files, QStringLiteral("Файл сервер"));

    mailPage = new MailSettingsPage;
    mailPage->setObjectName(QStringLiteral("mailPage"));
    tabs->addTab(mailPage, QStringLiteral("Почта"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    addOkCancelButtons(this, layout, {.okText = QStringLiteral("ОК")});
    resize(460, 480);

    // Seeds the mode and CA file last written by writeStoredTls, so the dialog opens with the
    // choice the logon reads.
    ConnectionParams stored;
    readStoredTls(stored);
    m_values.Tls = int(stored.Tls);
    m_values.TlsCaFile = stored.TlsCaFile;
}

void TfrmSettings::showConnection(const ConnectionParams &params)
{
    // Takes nothing once any of server, database or user is set or the port is nonzero, so values
    // entered here are never overwritten. For example, params with Port 0 give 3306.
    if (!m_values.Server.isEmpty() || !m_values.Database.isEmpty() || !m_values.Username.isEmpty() ||
        m_values.Port != 0)
        return;
    m_values.Server = params.Server;
    m_values.Port = params.Port > 0 ? params.Port : 3306;
    m_values.Database = params.Database;
    m_values.Username = params.User_Name;
}

void TfrmSettings::ValueToForm()
{
    edProjectPassword->setText(m_values.ProjectPassword);
    edProjectName->setText(m_values.Projectname);
    edProjectUrl->setText(m_values.ProjectUrl);
    edFtpServer->setText(m_values.ftp_server);
    edFtpUsername->setText(m_values.ftp_username);
    edFtpPassword->setText(m_values.ftp_password);
    edFileServer->setText(m_values.file_server);
    edServer->setText(m_values.Server);
    edPort->setText(QString::number(m_values.Port));
    edDatabase->setText(m_values.Database);
    edUsername->setText(m_values.Username);
    edPassword->setText(m_values.Password);
    // A stored mode outside 0..2 shows as the nearest item, for example 5 as the last item.
    cbTls->setCurrentIndex(std::clamp(m_values.Tls, 0, 2));
    edTlsCa->setText(m_values.TlsCaFile);
    // This is set directly because setCurrentIndex with the index already shown emits no
    // currentIndexChanged, and the lambda would not run.
    edTlsCa->setEnabled(m_values.Tls == int(TlsMode::VerifyServer));
    const MailServerSettings mail = readMailServerSettings();
    // The page is told that a password is stored only when a host is set and the vault holds an
    // entry under that account's key.
    mailPage->load(!mail.host.isEmpty() && PasswordVault::instance().read(mail.passwordKey()).has_value());
}

void TfrmSettings::FormToValue()
{
    m_values.ProjectPassword = edProjectPassword->text();
    m_values.Projectname = edProjectName->text();
    m_values.ProjectUrl = edProjectUrl->text();
    m_values.ftp_server = edFtpServer->text();
    m_values.ftp_username = edFtpUsername->text();
    m_values.ftp_password = edFtpPassword->text();
    m_values.file_server = edFileServer->text();
    m_values.Server = edServer->text();
    // The port text is parsed with 3306 passed as the fallback value.
    m_values.Port = portFromText(edPort->text(), 3306);
    m_values.Database = edDatabase->text();
    m_values.Username = edUsername->text();
    m_values.Password = edPassword->text();
    m_values.Tls = cbTls->currentIndex();
    // Trimmed so that spaces around the path are not stored with it.
    m_values.TlsCaFile = edTlsCa->text().trimmed();
}

bool TfrmSettings::CheckValues()
{
    // The check may rewrite the server and site texts. They are put back into the boxes even when
    // it fails, so the user sees the corrected form.
    SettingsCheckInput in{edServer->text(), edDatabase->text(), edProjectUrl->text()};
    const bool correct = ::CheckValues(in);
    edServer->setText(in.server);
    edProjectUrl->setText(in.siteUrl);
    return correct;
}

void TfrmSettings::showEvent(QShowEvent *event)
{
    tabs->setCurrentIndex(0);
    ValueToForm();
    QDialog::showEvent(event);
    // The focus is set on a later pass of the event loop, so it lands after the dialog is shown
    // and not before Qt places its initial focus.
    QTimer::singleShot(0, edProjectName, [this] { edProjectName->setFocus(); });
}

void TfrmSettings::accept()
{
    // On a failed check the dialog stays open and nothing is stored.
    if (!CheckValues())
        return;
    FormToValue();
    // The next connection uses it (the logon reads it with the server and database).
    writeStoredTls(TlsMode(m_values.Tls), m_values.TlsCaFile);
    // The mail server's password goes to the keychain only, under the account it belongs to.
    const MailServerSettings before = readMailServerSettings(), mail = mailPage->server();
    const QString password = mailPage->typedPassword();
    // A typed password is written under the new account's key, and a failed write only warns
    // before the dialog still closes. With no password typed, if the account changed (say to a new
    // host), the old account's entry is removed so no stale password is left under it.
    if (!password.isEmpty() && !PasswordVault::instance().write(mail.passwordKey(), password))
        Messages::warning(QStringLiteral("Пароль почтового сервера не сохранен: связка ключей рабочего стола недоступна."));
    else if (password.isEmpty() && before.passwordKey() != mail.passwordKey())
        PasswordVault::instance().remove(before.passwordKey());
    mailPage->save();
    QDialog::accept();
}

void TfrmSettings::reject()
{
    // Discards the edits by restoring the boxes from the values in force.
    ValueToForm();
    QDialog::reject();
}
