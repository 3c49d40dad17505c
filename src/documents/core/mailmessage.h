#pragma once

#include "storeresult.h"

#include <QList>
#include <QString>

class TfrmUniversal;

// What a letter that carries a project's document says, and to whom it may go: the subject, the
// text from the template in the settings, the recipients among the customer's contacts, and the
// name the attachment is sent under.

// "<document> № <number>"; the document's name alone when it has no number.
QString mailSubject(const QString &document, const QString &number);

// The fields a letter's template may name.
struct MailFields
{
    QString contact;  // {контакт}
    QString document; // {документ}
    QString number;   // {номер}
    QString manager;  // {менеджер}
};
QString defaultMailTemplate();
// The template with its fields filled in. An empty field takes the ", " before it along, so that
// "Здравствуйте, {контакт}!" reads "Здравствуйте!" without a name. Other braces stay as typed.
QString fillMailTemplate(const QString &tmpl, const MailFields &fields);
// The template of the settings, or the default one.
QString mailTemplateSetting();
void setMailTemplateSetting(const QString &tmpl);

// One address a letter can go to: "name@domain", no spaces, no list, no display name, nothing
// before it that a mail program could read as an option or a mailto: link.
bool isPlainMailAddress(const QString &address);

// The attachment's name: the document's name and number with what a file name cannot hold
// replaced, and the stored file's extension.
QString attachmentFileName(const QString &document, const QString &number, const QString &ext);

struct MailContact
{
    QString name;
    QString email;
};
struct MailRecipients
{
    MailContact projectContact;  // the project's representative, when he has an address
    QList<MailContact> contacts; // the customer's contacts with an address, and the customer's own
};
// The project's contact and the customer's contacts that have an e-mail address.
[[nodiscard]] StoreResult<MailRecipients> mailRecipients(TfrmUniversal &db, int projectNo);
