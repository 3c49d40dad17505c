/*
 * Prepares the texts of a document's letter. These are the subject, a body filled in from a
 * template with four fields, the template itself (kept in QSettings unless it is the default), a
 * check of plain addresses, a file name for the attachment, and the project's recipients read from
 * the database.
 */
#include "mailmessage.h"

#include "frmuniversal.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>

namespace {

const QString TemplateKey = QStringLiteral("mail/template");

} // namespace

QString mailSubject(const QString &document, const QString &number)
{
    const QString name = document.trimmed(), num = number.trimmed();
    // Example: "Счёт" and " 12 " give "Счёт № 12"; an empty number leaves the name alone.
    return num.isEmpty() ? name : QStringLiteral("%1 № %2").arg(name, num);
}

QString defaultMailTemplate()
{
    return QStringLiteral("Здравствуйте, {контакт}!\n\n"
                          "Направляем Вам документ «{документ}» № {номер}.\n\n"
                          "С уважением,\n{менеджер}");
}

QString fillMailTemplate(const QString &tmpl, const MailFields &fields)
{
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("{контакт}"), fields.contact.trimmed()},
        {QStringLiteral("{документ}"), fields.document.trimmed()},
        {QStringLiteral("{номер}"), fields.number.trimmed()},
        {QStringLiteral("{менеджер}"), fields.manager.trimmed()},
    };
    // One pass: a value that names a field (a contact called "{номер}") is not filled in again.
    QString out;
    // At each position the fields are tried in turn. A match appends the value and skips past the
    // field; otherwise one character is copied. Inserted values are therefore never scanned again.
    for (qsizetype i = 0; i < tmpl.size();) {
        bool filled = false;
        for (const auto &[field, value] : values) {
            if (!QStringView(tmpl).mid(i).startsWith(field))
                continue;
            // An empty value also drops a ", " just before it: with no contact, the default
            // greeting "Здравствуйте, {контакт}!" becomes "Здравствуйте!".
            if (value.isEmpty() && out.endsWith(QStringLiteral(", ")))
                out.chop(2);
            out += value;
            i += field.size();
            filled = true;
            break;
        }
        if (!filled)
            out += tmpl.at(i++);
    }
    return out;
}

QString mailTemplateSetting()
{
    const QString stored = QSettings().value(TemplateKey).toString();
    return stored.trimmed().isEmpty() ? defaultMailTemplate() : stored;
}

void setMailTemplateSetting(const QString &tmpl)
{
    QSettings s;
    // Blank or default text removes the key, so mailTemplateSetting() then returns
    // defaultMailTemplate() itself rather than a stored copy.
    if (tmpl.trimmed().isEmpty() || tmpl == defaultMailTemplate())
        s.remove(TemplateKey);
    else
        s.setValue(TemplateKey, tmpl);
}

bool isPlainMailAddress(const QString &address)
{
    // The local part as the mail programs take it unquoted, a domain of dotted labels.
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9_+][A-Za-z0-9._%+'-]*@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$"));
    return address.size() <= 254 && plain.match(address).hasMatch();
}

QString attachmentFileName(const QString &document, const QString &number, const QString &ext)
{
    QString name = mailSubject(document, number);
    // Example: "Акт" with number "5/1" gives "Акт № 5_1".
    for (QChar &c : name)
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    // No hidden file, nothing a program could take for an option.
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    // Cut to 150 characters before the extension is added; if nothing is left, a fixed name is
    // used.
    name = name.left(150).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Документ");
    return ext.isEmpty() ? name : name + QLatin1Char('.') + ext;
}

StoreResult<MailRecipients> mailRecipients(TfrmUniversal &db, int projectNo)
{
    // The project names its customer and representative by text; the first customer of the name
    // is the one the project window shows.
    QSqlQuery q;
    // The first part lists the customer's contact persons who have an address, as own 0; a person
    // is chosen when the name is the project's representative. The second part adds the customer's
    // own address as own 1. ORDER BY 1,2 puts the persons first, sorted by name, then the
    // customer.
    if (!db.exec(q,
                 QStringLiteral(
                     "SELECT 0 AS `own`,d.`name`,d.`email`,d.`name`=p.`owner_customer_manager` AS `chosen` "
                     "FROM `orv_projects` p JOIN `orv_customers` c ON c.`rec_no`=(SELECT MIN(`rec_no`) FROM "
                     "`orv_customers` WHERE `name`=p.`owner_customer`) JOIN `orv_customerdetail` d ON d.`parent`=c.`rec_no` "
                     "WHERE p.`rec_no`=:p AND TRIM(d.`email`)<>'' "
                     "UNION ALL SELECT 1,c.`name`,c.`email`,0 FROM `orv_projects` p JOIN `orv_customers` c ON "
                     "c.`rec_no`=(SELECT MIN(`rec_no`) FROM `orv_customers` WHERE `name`=p.`owner_customer`) "
                     "WHERE p.`rec_no`=:p AND TRIM(c.`email`)<>'' ORDER BY 1,2;"),
                 {{QStringLiteral("p"), projectNo}}))
        return StoreError::fromDb(db);
    MailRecipients r;
    while (q.next()) {
        const MailContact c{q.value(1).toString().trimmed(), q.value(2).toString().trimmed()};
        // The first chosen person becomes the project contact; every row, that one included, goes
        // to contacts.
        if (q.value(3).toInt() == 1 && r.projectContact.email.isEmpty())
            r.projectContact = c;
        r.contacts.append(c);
    }
    return r;
}
