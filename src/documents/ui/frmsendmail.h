#pragma once

#include "mailmessage.h"
#include "mailsettings.h"

#include <QDialog>

class MailHandOver;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TfrmUniversal;

// "Отправить по e-mail": one of a project's files to a recipient, through the workstation's mail
// program or the company's mail server. The send is marked on the file (documentsends.h).
class TfrmSendMail final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmSendMail)

public:
    // What the files tab knows of the file.
    struct Document
    {
        int projectNo = 0;
        int fileRecNo = 0;
        QString storedName; // the file store's name
        QString name;       // the description the user knows it by
        QString number;     // the outgoing number, empty when none
        QString manager;    // the project's manager as the letter signs
    };

    TfrmSendMail(TfrmUniversal &db, const Document &document, QWidget *parent = nullptr);
    ~TfrmSendMail() override;

    // Asks and sends; true when the file was sent or handed over.
    static bool send(TfrmUniversal &db, const Document &document, QWidget *parent);

    void accept() override;
    void reject() override;

private:
    void readRecipients();
    // The text from the template, greeting the contact named.
    void fillBody(const QString &contact);
    void sendByMailProgram(const QString &to);
    void sendByMailServer(const QString &to);
    // The send is done: its mark, then the dialog closes.
    void sent(const QString &to, bool byServer);
    void setBusy(bool busy);

    TfrmUniversal &m_db;
    Document m_document;
    MailServerSettings m_server;
    MailHandOver *m_handOver = nullptr;
    QString m_attachmentFolder;
    QString m_filledBody;

    QLineEdit *edTo = nullptr;
    QToolButton *btnContacts = nullptr;
    QLineEdit *edSubject = nullptr;
    QPlainTextEdit *edBody = nullptr;
    QLabel *lblAttachment = nullptr;
    QRadioButton *rbProgram = nullptr, *rbServer = nullptr;
    QLabel *lblState = nullptr;
    QPushButton *btnSend = nullptr;
};
