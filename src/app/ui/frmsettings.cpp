#include "frmsettings.h"

#include "dialogbuttons.h"
#include "frmuniversal.h"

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
    edTlsCa->setPlaceholderText(QStringLiteral("ca.pem"));
    sqlForm->addRow(QStringLiteral("Шифрование"), cbTls);
    sqlForm->addRow(QStringLiteral("Сертификат ЦС"), edTlsCa);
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

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    addOkCancelButtons(this, layout, {.okText = QStringLiteral("ОК")});
    resize(460, 480);

    ConnectionParams stored;
    readStoredTls(stored);
    values.Tls = int(stored.Tls);
    values.TlsCaFile = stored.TlsCaFile;
}

void TfrmSettings::showConnection(const ConnectionParams &params)
{
    if (!values.Server.isEmpty() || !values.Database.isEmpty() || !values.Username.isEmpty() || values.Port != 0)
        return;
    values.Server = params.Server;
    values.Port = params.Port > 0 ? params.Port : 3306;
    values.Database = params.Database;
    values.Username = params.User_Name;
}

void TfrmSettings::ValueToForm()
{
    edProjectPassword->setText(values.ProjectPassword);
    edProjectName->setText(values.Projectname);
    edProjectUrl->setText(values.ProjectUrl);
    edFtpServer->setText(values.ftp_server);
    edFtpUsername->setText(values.ftp_username);
    edFtpPassword->setText(values.ftp_password);
    edFileServer->setText(values.file_server);
    edServer->setText(values.Server);
    edPort->setText(QString::number(values.Port));
    edDatabase->setText(values.Database);
    edUsername->setText(values.Username);
    edPassword->setText(values.Password);
    cbTls->setCurrentIndex(std::clamp(values.Tls, 0, 2));
    edTlsCa->setText(values.TlsCaFile);
    edTlsCa->setEnabled(values.Tls == int(TlsMode::VerifyServer));
}

void TfrmSettings::FormToValue()
{
    values.ProjectPassword = edProjectPassword->text();
    values.Projectname = edProjectName->text();
    values.ProjectUrl = edProjectUrl->text();
    values.ftp_server = edFtpServer->text();
    values.ftp_username = edFtpUsername->text();
    values.ftp_password = edFtpPassword->text();
    values.file_server = edFileServer->text();
    values.Server = edServer->text();
    values.Port = portFromText(edPort->text(), 3306);
    values.Database = edDatabase->text();
    values.Username = edUsername->text();
    values.Password = edPassword->text();
    values.Tls = cbTls->currentIndex();
    values.TlsCaFile = edTlsCa->text().trimmed();
}

bool TfrmSettings::CheckValues()
{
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
    QTimer::singleShot(0, edProjectName, [this] { edProjectName->setFocus(); });
}

void TfrmSettings::accept()
{
    if (!CheckValues())
        return;
    FormToValue();
    // The next connection uses it (the logon reads it with the server and database).
    writeStoredTls(TlsMode(values.Tls), values.TlsCaFile);
    QDialog::accept();
}

void TfrmSettings::reject()
{
    ValueToForm();
    QDialog::reject();
}
