/*
 * Lets the user e-mail one stored project file: recipient, subject and body are prefilled from the
 * project's contacts and a mail template, then the file goes either to the workstation's mail
 * program through MailHandOver, which answers later by a signal, or to the configured SMTP server
 * through SmtpClient, awaited in a local event loop under a progress dialog. accept() checks the
 * address and picks the path; both paths end in sent(), which records the send on the file and
 * closes the dialog. setBusy() disables the controls while the hand-over runs, and reject()
 * refuses to close meanwhile so its answer can still mark the file.
 */
#include "frmsendmail.h"

#include "dialogbuttons.h"
#include "documentsends.h"
#include "filestore.h"
#include "frmuniversal.h"
#include "mailhandover.h"
#include "services.h"
#include "smtpclient.h"
#include "storefailure.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

TfrmSendMail::TfrmSendMail(TfrmUniversal &db, const Document &document, QWidget *parent)
    : QDialog(parent), m_db(db), m_document(document), m_server(readMailServerSettings())
{
    setWindowTitle(QStringLiteral("Отправить по e-mail"));
    edTo = new QLineEdit(this);
    edTo->setObjectName(QStringLiteral("edTo"));
    edTo->setPlaceholderText(QStringLiteral("адрес@организация.ru"));
    btnContacts = new QToolButton(this);
    btnContacts->setObjectName(QStringLiteral("btnContacts"));
    btnContacts->setText(QStringLiteral("Контакты…"));
    btnContacts->setToolTip(QStringLiteral("Выбрать адрес из контактов заказчика"));
    btnContacts->setPopupMode(QToolButton::InstantPopup);
    btnContacts->setMenu(new QMenu(btnContacts));
    auto *toRow = new QHBoxLayout;
    toRow->addWidget(edTo, 1);
    toRow->addWidget(btnContacts);

    edSubject = new QLineEdit(this);
    edSubject->setObjectName(QStringLiteral("edSubject"));
    edBody = new QPlainTextEdit(this);
    edBody->setObjectName(QStringLiteral("edBody"));
    edBody->setTabChangesFocus(true);
    lblAttachment = new QLabel(this);
    lblAttachment->setObjectName(QStringLiteral("lblAttachment"));
    lblAttachment->setTextInteractionFlags(Qt::TextSelectableByMouse);

    rbProgram = new QRadioButton(QStringLiteral("&Почтовой программой рабочего места"), this);
    rbProgram->setObjectName(QStringLiteral("rbProgram"));
    rbServer = new QRadioButton(QStringLiteral("Через почтовый &сервер организации"), this);
    rbServer->setObjectName(QStringLiteral("rbServer"));
    rbProgram->setChecked(true);
    // The server path can be chosen only with usable settings; then the sender shows in its label,
    // otherwise the tooltip says where to set it up.
    rbServer->setEnabled(m_server.usable());
    if (!m_server.usable())
        rbServer->setToolTip(QStringLiteral("Почтовый сервер не настроен: Настройки → Почта"));
    else
        rbServer->setText(rbServer->text() + QStringLiteral(" (%1)").arg(m_server.sender));

    const QString subject = mailSubject(document.name, document.number);
    edSubject->setText(subject);
    // The body starts without a contact name; readRecipients() refills it when the project has a
    // contact with an address.
    fillBody({});
    // This label text is also the attachment's file name in both send paths.
    lblAttachment->setText(attachmentFileName(document.name, document.number, QFileInfo(document.storedName).suffix()));

    auto *form = new QFormLayout;
    auto *toLabel = new QLabel(QStringLiteral("&Кому:"), this);
    toLabel->setBuddy(edTo);
    form->addRow(toLabel, toRow);
    form->addRow(QStringLiteral("&Тема:"), edSubject);
    form->addRow(QStringLiteral("Т&екст:"), edBody);
    form->addRow(QStringLiteral("Вложение:"), lblAttachment);
    auto *how = new QVBoxLayout;
    how->addWidget(rbProgram);
    how->addWidget(rbServer);
    form->addRow(QStringLiteral("Отправить:"), how);
    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    lblState->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblState);
    const DialogButtons buttons =
        addOkCancelButtons(this, layout, {.okText = QStringLiteral("Отправить"), .okAccepts = true});
    btnSend = buttons.ok;
    btnSend->setObjectName(QStringLiteral("btnSend"));
    // Enter makes a new line in the text; Ctrl+Enter sends from anywhere.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &TfrmSendMail::accept);
    // Each widget is chained to the next in the order listed.
    const QList<QWidget *> order{edTo, btnContacts, edSubject, edBody, rbProgram, rbServer};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    resize(560, 420);
    // Called last: it needs edTo, edBody, the contacts menu and lblState to exist.
    readRecipients();
}

TfrmSendMail::~TfrmSendMail() = default;

bool TfrmSendMail::send(TfrmUniversal &db, const Document &document, QWidget *parent)
{
    TfrmSendMail dialog(db, document, parent);
    return dialog.exec() == QDialog::Accepted;
}

void TfrmSendMail::fillBody(const QString &contact)
{
    // The filled text is kept so a later contact choice can tell whether the user has edited the
    // body.
    m_filledBody = fillMailTemplate(mailTemplateSetting(), {contact, m_document.name, m_document.number, m_document.manager});
    edBody->setPlainText(m_filledBody);
}

void TfrmSendMail::readRecipients()
{
    const StoreResult<MailRecipients> read = mailRecipients(m_db, m_document.projectNo);
    QMenu *menu = btnContacts->menu();
    // On a read failure the dialog still works: the address is typed by hand and the body keeps no
    // greeting.
    if (!read) {
        lblState->setText(QStringLiteral("Контакты заказчика не прочитаны: ") + read.errorText());
        btnContacts->setEnabled(false);
        return;
    }
    for (const MailContact &c : read->contacts) {
        // Copies are captured by value, since the lambda runs long after read goes out of scope.
        const QString contactName = c.name;
        const QString email = c.email;
        QAction *a = menu->addAction(QStringLiteral("%1 <%2>").arg(c.name, c.email));
        connect(a, &QAction::triggered, this, [this, contactName, email] {
            edTo->setText(email);
            // The greeting follows the contact chosen while the text is still the template's.
            if (edBody->toPlainText() == m_filledBody)
                fillBody(contactName);
        });
    }
    btnContacts->setEnabled(!read->contacts.isEmpty());
    if (read->contacts.isEmpty())
        btnContacts->setToolTip(QStringLiteral("У заказчика нет контактов с адресом e-mail"));
    // The project's own contact, when it has an address, becomes the recipient and is greeted in
    // the body.
    const MailContact &own = read->projectContact;
    if (!own.email.isEmpty()) {
        edTo->setText(own.email);
        fillBody(own.name);
    }
}

void TfrmSendMail::accept()
{
    // The shortcuts would otherwise start a second send while one is running.
    if (!btnSend->isEnabled())
        return;
    const QString to = edTo->text().trimmed();
    const bool byServer = rbServer->isChecked();
    // The mail program may take a letter without an address: the user types it there.
    if ((!to.isEmpty() || byServer) && !isPlainMailAddress(to)) {
        Messages::warning(to.isEmpty() ? QStringLiteral("Укажите адрес получателя.")
                                       : QStringLiteral("Адрес «%1» не похож на адрес e-mail. Укажите один адрес вида "
                                                        "имя@организация.ru.")
                                             .arg(to));
        edTo->setFocus();
        return;
    }
    if (byServer)
        sendByMailServer(to);
    else
        sendByMailProgram(to);
}

void TfrmSendMail::reject()
{
    // While the mail program is being started the dialog waits for its answer, to mark the file.
    if (m_handOver && !btnSend->isEnabled())
        return;
    QDialog::reject();
}

void TfrmSendMail::setBusy(bool busy)
{
    for (QWidget *w : {static_cast<QWidget *>(edTo), static_cast<QWidget *>(btnContacts), static_cast<QWidget *>(edSubject),
                       static_cast<QWidget *>(edBody), static_cast<QWidget *>(rbProgram), static_cast<QWidget *>(btnSend)})
        w->setEnabled(!busy);
    // The server option is re-enabled only when its settings are usable, so setBusy(false) cannot
    // enable a server that is not configured.
    rbServer->setEnabled(!busy && m_server.usable());
}

void TfrmSendMail::sendByMailProgram(const QString &to)
{
    // The stored file is written to a local file under the attachment's name; on failure the
    // message is shown and nothing else changes.
    const StoreResult<QString> path = writeMailAttachment(m_db, m_document.storedName, lblAttachment->text());
    if (showIfFailed(path, QStringLiteral("Файл для письма не подготовлен: ")))
        return;
    // The folder is kept for the offer to open it if the mail program cannot be started.
    m_attachmentFolder = QFileInfo(*path).path();
    setBusy(true);
    lblState->setText(QStringLiteral("Письмо передается почтовой программе…"));
    // Only one hand-over is kept; a previous one is deleted before a new one is made.
    delete m_handOver;
    m_handOver = new MailHandOver(this);
    connect(m_handOver, &MailHandOver::finished, this, [this, to, path = *path](bool ok, const QString &error) {
        // The controls come back whatever the outcome, so the user can retry or switch to the
        // server.
        setBusy(false);
        lblState->clear();
        if (ok) {
            sent(to, false);
            return;
        }
        // No mail program: the file can still be attached by hand.
        if (Messages::confirm({.text = error + QStringLiteral("\n\nФайл сохранен: ") + path +
                                       QStringLiteral("\nОткрыть папку с файлом, чтобы приложить его к письму вручную?"),
                               .caption = QStringLiteral("Отправить по e-mail"),
                               .yesText = QStringLiteral("Открыть папку"),
                               .noText = QStringLiteral("Закрыть"),
                               .yesIsDefault = true}) &&
            !DesktopServices::openUrl(QUrl::fromLocalFile(m_attachmentFolder)))
            Messages::error(QStringLiteral("Не удалось открыть папку ") + m_attachmentFolder);
    });
    // Started after connecting, so finished cannot be missed.
    m_handOver->start({to, edSubject->text(), edBody->toPlainText(), *path});
}

void TfrmSendMail::sendByMailServer(const QString &to)
{
    std::optional<QString> password;
    // A password is looked up only when the settings name a user; without a user the server is
    // used with an empty password.
    if (!m_server.user.isEmpty() && !(password = mailServerPassword(m_server))) {
        Messages::warning(QStringLiteral("Пароль почтового сервера не сохранен. Укажите его в настройках программы "
                                         "(вкладка «Почта»)."));
        return;
    }
    FileStore store(m_db);
    const StoreResult<QByteArray> content = store.FileGetByName(m_document.storedName);
    if (showIfFailed(content, QStringLiteral("Файл не прочитан: ")))
        return;
    // An empty result counts as a file missing from the store.
    if (content->isEmpty()) {
        Messages::error(QStringLiteral("Файл не найден в базе: ") + m_document.storedName);
        return;
    }
    ConnectionParams tls;
    readStoredTls(tls);
    SmtpClient client;
    // With auto-close and auto-reset off, reaching 100 neither hides nor resets the dialog, so
    // wasCanceled() still tells after the loop.
    QProgressDialog progress(QStringLiteral("Соединение с почтовым сервером…"), QStringLiteral("Отмена"), 0, 100, this);
    progress.setWindowTitle(QStringLiteral("Отправка письма"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    bool ok = false;
    QString error;
    // The loop blocks here until SmtpClient reports finished; the lambdas capture ok, error and
    // the loop by reference, which holds only because they live until the loop returns.
    QEventLoop loop;
    connect(&client, &SmtpClient::progress, &progress, [&progress](const QString &step, int percent) {
        progress.setLabelText(step + QStringLiteral("…"));
        progress.setValue(percent);
    });
    connect(&client, &SmtpClient::finished, &loop, [&](bool done, const QString &why) {
        ok = done;
        error = why;
        loop.quit();
    });
    // Cancel is forwarded to the client; the loop still ends on its finished signal.
    connect(&progress, &QProgressDialog::canceled, &client, &SmtpClient::cancel);
    client.send(m_server, password.value_or(QString()),
                {m_server.sender, to, edSubject->text(), edBody->toPlainText(), lblAttachment->text(), *content},
                SmtpClient::caFile(tls.TlsCaFile));
    loop.exec();
    // Read first: closing the progress counts as cancelling it.
    const bool cancelled = progress.wasCanceled();
    progress.close();
    if (ok)
        sent(to, true);
    else if (!cancelled)
        Messages::error(QStringLiteral("Письмо не отправлено.\n") + error);
}

void TfrmSendMail::sent(const QString &to, bool byServer)
{
    // A failed record is only reported: the letter already left, so the dialog closes as sent
    // either way.
    showIfFailed(recordFileSend(m_db, m_document.fileRecNo, to, byServer ? SendWay::MailServer : SendWay::MailProgram),
                 byServer ? QStringLiteral("Письмо отправлено, но отметка об отправке не записана: ")
                          : QStringLiteral("Письмо передано почтовой программе, но отметка не записана: "));
    QDialog::accept();
}
