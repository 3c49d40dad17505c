/*
 * A login dialog that accepts only once the database connection opens with the typed account and
 * that account's rights load without refusal. Each showing refills the boxes from the stored
 * logon, or from a connection already open, and then focuses the first box to type in. OK runs
 * tryLogin, which turns the input into connection parameters, connects, checks the rights and
 * stores the logon. The password goes to the vault only for automatic logon.
 */
#include "frmuserlogin.h"

#include "dialogbuttons.h"
#include "frmuniversal.h"
#include "login.h"
#include "passwordvault.h"
#include "services.h"
#include "session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

TfrmUserLogin::TfrmUserLogin(TfrmUniversal &universal, QWidget *parent) : QDialog(parent), m_universal(universal)
{
    setWindowTitle(QStringLiteral("Введите имя пользователя и пароль"));
    cbUser = new QComboBox(this);
    cbUser->setEditable(true);
    // With NoInsert, a typed name is used as the edit text but is never added to the list.
    cbUser->setInsertPolicy(QComboBox::NoInsert);
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    edServer = new QLineEdit(this);
    edServer->setPlaceholderText(QStringLiteral("сервер[:порт], резервный сервер …"));
    edServer->setToolTip(QStringLiteral("Несколько серверов (узлы кластера) через запятую: когда сервер "
                                        "недоступен, программа подключается к следующему"));
    edDatabase = new QLineEdit(this);
    chkAutoLogon = new QCheckBox(QStringLiteral("Входить автоматически"), this);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edServer->setObjectName(QStringLiteral("edServer"));
    edDatabase->setObjectName(QStringLiteral("edDatabase"));
    chkAutoLogon->setObjectName(QStringLiteral("chkAutoLogon"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Пользователь"), cbUser);
    form->addRow(QStringLiteral("Пароль"), edPassword);
    form->addRow(QStringLiteral("Сервер"), edServer);
    form->addRow(QStringLiteral("БД"), edDatabase);
    form->addRow(QString(), chkAutoLogon);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // OK is connected to tryLogin below, which calls accept itself and only after a successful
    // login.
    QPushButton *ok = addOkCancelButtons(this, layout, {.okAccepts = false}).ok;
    ok->setObjectName(QStringLiteral("btnOk"));
    setMinimumWidth(440); // room for a list of servers

    connect(ok, &QPushButton::clicked, this, &TfrmUserLogin::tryLogin);
    // Written at once, also when the dialog is then cancelled.
    connect(chkAutoLogon, &QCheckBox::clicked, this, [](bool checked) { writeAutologon(checked); });
}

QString TfrmUserLogin::userName() const
{
    return cbUser->currentText();
}

void TfrmUserLogin::loadStored()
{
    StoredLogon l = readStoredLogon();
    // Nothing stored yet (a start from the command line): the connection in force.
    const ConnectionParams now = m_universal.params();
    if (l.server.isEmpty() && m_universal.database().isOpen()) {
        l.server = now.Server;
        // A port of zero or less is left empty, so the server box shows the server alone.
        l.port = now.Port > 0 ? QString::number(now.Port) : QString();
        if (l.database.isEmpty())
            l.database = now.Database;
        // The session's user name fills in only when nothing is stored and nothing has been typed,
        // so a name already entered is kept.
        if (l.userlogin.isEmpty() && cbUser->currentText().isEmpty())
            l.userlogin = session().username;
    }
    chkAutoLogon->setChecked(l.autologon);
    if (!l.servers.isEmpty())
        edServer->setText(l.servers);
    else if (!l.server.isEmpty())
        edServer->setText(l.port.isEmpty() || l.port == QLatin1String("3306") ? l.server : l.server + QLatin1Char(':') + l.port);
    if (!l.database.isEmpty())
        edDatabase->setText(l.database);
    if (!l.userlogin.isEmpty())
        cbUser->setEditText(l.userlogin);
}

void TfrmUserLogin::showEvent(QShowEvent *event)
{
    loadStored();
    QDialog::showEvent(event);
    // The first box to type in: the password once the user is known. OK stays the default
    // button, so Enter still logs in.
    QWidget *first = cbUser->currentText().isEmpty() ? static_cast<QWidget *>(cbUser) : edPassword;
    // The focus is deferred to the event loop, so it is set after the show has been processed.
    QTimer::singleShot(0, first, [first] { first->setFocus(); });
}

void TfrmUserLogin::tryLogin()
{
    const LoginInput input{cbUser->currentText(), edPassword->text(), edServer->text(), edDatabase->text()};
    const auto params = loginParams(input);
    if (!params)
        return; // port is not a number: stay, as typed
    m_universal.setParams(*params);
    // A failed connection leaves the dialog open with the typed values, ready to correct.
    if (!m_universal.DBConnected()) {
        Messages::error(QStringLiteral("Не удалось подключиться"));
        return;
    }
    // Only a user of the program logs in: an account without one is turned away here.
    const UserRights rights = loadUserRights(m_universal, input.user);
    // Rights that failed to load and a refusal text both close the account's access through
    // refuseLogin and keep the dialog open. The refusal text is shown in preference to the load
    // error.
    if (!rights.loaded || !rights.refused.isEmpty()) {
        refuseLogin(m_universal);
        Messages::error(!rights.refused.isEmpty() ? rights.refused
                                                  : QStringLiteral("Не удалось прочитать права пользователя: ") + rights.error);
        return;
    }
    StoredLogon stored;
    stored.autologon = chkAutoLogon->isChecked();
    stored.server = params->Server;
    stored.port = loginPortText(input);
    stored.userlogin = input.user;
    stored.database = params->Database;
    // An empty server list stores an empty text, so loadStored falls back to server and port.
    stored.servers = params->Servers.isEmpty() ? QString() : serverListText(params->Servers);
    writeStoredLogon(stored);
    // Turning automatic logon off also removes any password kept for this user.
    if (stored.autologon)
        PasswordVault::instance().write(input.user, params->Password);
    else
        PasswordVault::instance().remove(input.user);
    accept();
}
