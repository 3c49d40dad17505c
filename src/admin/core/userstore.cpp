/*
 * Backs the users window: the list's columns and key query on `orv_users`, reading one user,
 * checking a login name and password before saving, and writing a user together with his server
 * account through stored procedures. storeUser keeps a fixed order. It refuses changes to the
 * session's own level, group or account, and stops when the row differs from what was read. It
 * checks that no other row holds the account, saves the account with `orv_account_save`, then
 * writes the row. When that last write fails, it undoes the account step. removeUser drops the
 * account before the row, and refusal cuts the driver's note off the procedures' own error
 * sentences.
 */
#include "userstore.h"

#include "formats.h"
#include "frmuniversal.h"
#include "sqltext.h"
#include "storerow.h"

#include <QSqlQuery>

namespace {

// The columns compared against the row before an edit is stored; `account` and `lastlogin` are not
// among them, so a change to those elsewhere is not treated as a conflict.
const QStringList &userColumns()
{
    // Built once, on the first call, and shared by every later call.
    static const QStringList columns{QStringLiteral("username"),       QStringLiteral("usergroup"),
                                     QStringLiteral("user_fio"),       QStringLiteral("email"),
                                     QStringLiteral("phone_1"),        QStringLiteral("phone_2"),
                                     QStringLiteral("address_index"),  QStringLiteral("address_line_1"),
                                     QStringLiteral("address_line_2"), QStringLiteral("active")};
    return columns;
}

// The password is left out, so it never reaches the row; storeUser adds `account` and `userpass`
// before writing.
QVariantMap valuesOf(const UserFields &f)
{
    return {{QStringLiteral("username"), f.username},
            {QStringLiteral("usergroup"), f.usergroup},
            {QStringLiteral("user_fio"), f.user_fio},
            {QStringLiteral("email"), f.email},
            {QStringLiteral("phone_1"), f.phone_1},
            {QStringLiteral("phone_2"), f.phone_2},
            {QStringLiteral("address_index"), f.address_index},
            {QStringLiteral("address_line_1"), f.address_line_1},
            {QStringLiteral("address_line_2"), f.address_line_2},
            {QStringLiteral("active"), f.active}};
}

constexpr int ER_ACCOUNT_MISSING = 45005; // orv_account_save: no such account and no password to make it

// The server's text of what it refused. The database's own refusals (errors 45000 to 45099 of
// its triggers and procedures) are whole sentences; the driver's note after them says nothing.
QString refusal(TfrmUniversal &db)
{
    QString text = db.lastError();
    // Only the procedures' own errors are trimmed: a text of the form "No such account QMYSQL:
    // ..." becomes "No such account". A note at position 0 would leave an empty text, so it is
    // kept whole.
    if (db.lastNativeError() >= 45000 && db.lastNativeError() < 45100) {
        const qsizetype note = text.indexOf(QLatin1String(" QMYSQL"));
        if (note > 0)
            text.truncate(note);
    }
    return text;
}

QString ownAccountText()
{
    return QStringLiteral("Свой уровень доступа, группу и учетную запись меняет другой администратор");
}

} // namespace

// Indexes 0, 1 and 2 are the values written to `active`.
QStringList accessLevelTexts()
{
    return {QStringLiteral("Не активен"), QStringLiteral("Активен"), QStringLiteral("Администратор пользователей")};
}

QStringList userGroupSuggestions()
{
    return {QStringLiteral("Менеджер"), QStringLiteral("Инженер"), QStringLiteral("Администратор")};
}

ListSpec usersListSpec()
{
    ListSpec spec;
    spec.table = QStringLiteral("orv_users");
    spec.layoutGroup = QStringLiteral("Users");
    const auto column = [](const char *field, const char *title, int width) {
        return ListColumn{QString::fromLatin1(field), QString::fromUtf8(title), width};
    };
    spec.columns = {column("username", "Имя пользователя", 150), column("email", "EMail", 170),
                    column("user_fio", "Фамилия Имя", 200),       column("phone_1", "Телефон 1", 120),
                    column("phone_2", "Телефон 2", 120),          column("usergroup", "Группа", 120),
                    column("lastlogin", "Активность", 100)};
    // Only the last column, `lastlogin`, is shown as a formatted date; a column added after it
    // would take this formatter instead.
    spec.columns.last().display = [](const ListRecord &r) {
        return formatDate(r.value(QStringLiteral("lastlogin")).toDate());
    };
    return spec;
}

SqlStatement usersKeysQuery(const QString &search, const QString &order)
{
    SqlStatement s;
    s.sql = QStringLiteral("SELECT `rec_no` FROM `orv_users` ");
    s.sql += searchCondition(s,
                             {QStringLiteral("username"), QStringLiteral("email"), QStringLiteral("user_fio"),
                              QStringLiteral("phone_1"), QStringLiteral("phone_2"), QStringLiteral("address_line_1"),
                              QStringLiteral("address_line_2"), QStringLiteral("usergroup")},
                             search);
    // A non-empty order is appended as it stands, so it must bring its own ORDER BY.
    s.sql += order.isEmpty() ? QStringLiteral(" ORDER BY `username`") : order;
    return s;
}

bool usersTableReadable(TfrmUniversal &db)
{
    return tableReadable(db, QStringLiteral("orv_users"));
}

StoreResult<UserRow> userRow(TfrmUniversal &db, int recNo)
{
    const StoreResult<QVariantMap> row = readRow(db, QStringLiteral("orv_users"), recNo);
    // A failed read passes its error on unchanged.
    if (!row)
        return row.error();
    // A null column becomes an empty string.
    const auto text = [&row](const char *c) { return row->value(QLatin1String(c)).toString(); };
    UserRow u;
    u.rec_no = recNo;
    u.fields.username = text("username");
    u.fields.usergroup = text("usergroup");
    u.fields.user_fio = text("user_fio");
    u.fields.email = text("email");
    u.fields.phone_1 = text("phone_1");
    u.fields.phone_2 = text("phone_2");
    u.fields.address_index = text("address_index");
    u.fields.address_line_1 = text("address_line_1");
    u.fields.address_line_2 = text("address_line_2");
    // A null level reads as 0, the first entry of accessLevelTexts.
    u.fields.active = row->value(QStringLiteral("active")).toInt();
    // A row from before accounts were recorded belongs to the account its name maps to.
    u.account = text("account");
    if (u.account.isEmpty())
        u.account = accountName(u.fields.username);
    u.lastlogin = row->value(QStringLiteral("lastlogin")).toDate();
    // The raw values, nulls included, so storeUser can tell a null from an empty text.
    for (const QString &c : userColumns())
        u.stored.insert(c, row->value(c));
    return u;
}

QString accountName(const QString &username)
{
    return Translit(username.trimmed());
}

// Only the first problem found is returned: no name, then refused characters, then length.
QString accountNameProblem(const QString &username)
{
    const QString account = accountName(username);
    if (account.isEmpty())
        return QStringLiteral("Введите имя учетной записи");
    // The server keeps account names in a three-byte UTF-8 column: a character beyond it (an
    // emoji) becomes "?", and nobody can type the name it then has.
    QStringList refused;
    // Walks code points, so a pair of surrogates counts as one character; a character that occurs
    // twice is listed once.
    for (const char32_t c : account.toUcs4()) {
        const QString ch = QString::fromUcs4(&c, 1);
        if ((c > 0xFFFF || QChar::category(c) == QChar::Other_Control || QChar::category(c) == QChar::Other_Format) &&
            !refused.contains(ch))
            refused << ch;
    }
    if (!refused.isEmpty())
        return QStringLiteral("Имя учетной записи «%1» содержит знаки, которых сервер баз данных не хранит в именах "
                              "учетных записей: %2. Выберите другое имя.")
            .arg(account, refused.join(QStringLiteral(" ")));
    // After the loop every character lies within 0xFFFF, so the size in UTF-16 units equals the
    // count of characters.
    if (account.size() > 128)
        return QStringLiteral("Имя учетной записи «%1» длиннее 128 знаков, которые принимает сервер баз данных.").arg(account);
    return {};
}

QString passwordProblem(const QString &password, bool required)
{
    if (password.isEmpty())
        return required ? QStringLiteral("Задайте пароль: без него учетная запись не создается.") : QString();
    // " abc" differs from its trimmed "abc" and is refused.
    if (password != password.trimmed())
        return QStringLiteral("Пароль начинается или кончается пробелом: при входе пробелы по краям отбрасываются, и с "
                              "таким паролем войти нельзя.");
    return {};
}

StoreResult<> storeUser(TfrmUniversal &db, const std::optional<UserRow> &before, const UserFields &fields, int *recNo,
                        QString *notice)
{
    const QString account = accountName(fields.username);
    const QString oldAccount = before ? before->account : QString();
    // Self means the row's account is the one this session logged in with; a new user is never
    // self.
    const bool self = before && oldAccount == db.params().User_Name;
    if (self && (fields.active != before->fields.active || fields.usergroup != before->fields.usergroup ||
                 account != oldAccount))
        return StoreError::failed(ownAccountText());
    if (before) {
        // Changed elsewhere meanwhile: nothing is done, the account included.
        const StoreResult<QVariantMap> now = readRow(db, QStringLiteral("orv_users"), before->rec_no);
        if (!now)
            return now.error();
        for (auto it = before->stored.constBegin(); it != before->stored.constEnd(); ++it)
            if (now->value(it.key()).toString() != it.value().toString() || now->value(it.key()).isNull() != it.value().isNull())
                return StoreError::conflict();
    }
    // One account, one user: a second user of it would log in with the first one's level.
    QSqlQuery q;
    // A new user passes 0, so every existing row holding the account counts.
    if (!db.exec(q, QStringLiteral("SELECT `username` FROM `orv_users` WHERE `account`=:a AND `rec_no`<>:n LIMIT 1"),
                 {{QStringLiteral("a"), account}, {QStringLiteral("n"), before ? before->rec_no : 0}}))
        return StoreError::fromDb(db);
    if (q.next())
        return StoreError::failed(
            QStringLiteral("Учетная запись %1 уже принадлежит пользователю «%2»").arg(account, q.value(0).toString()));

    // The account first, so that a row never names an account the server refused.
    const QVariant level = self ? QVariant(QMetaType::fromType<int>()) : QVariant(fields.active);
    // An edit of the other fields leaves the account alone.
    const bool accountChanges = !before || !fields.password.isEmpty() || account != oldAccount ||
                                (!self && fields.active != before->fields.active);
    bool accountMade = accountChanges;
    // execute returns a negative value on failure.
    if (accountChanges && db.execute(QStringLiteral("CALL `orv_account_save`(:old, :u, :p, :l)"),
                   {{QStringLiteral("old"), oldAccount},
                    {QStringLiteral("u"), account},
                    {QStringLiteral("p"), fields.password},
                    {QStringLiteral("l"), level}}) < 0) {
        // A user from before his account was made keeps his other fields editable; the
        // administrator is told to give him a password.
        if (!before || db.lastNativeError() != ER_ACCOUNT_MISSING)
            return StoreError::failed(refusal(db));
        // Keeps the rollback below from touching an account that was never saved.
        accountMade = false;
        if (notice)
            *notice = refusal(db);
    }
    QVariantMap values = valuesOf(fields);
    values.insert(QStringLiteral("account"), account);
    // `userpass` is always written as an empty string.
    values.insert(QStringLiteral("userpass"), QStringLiteral(""));
    // The stored values go along, so the write itself can still refuse a row changed since it was
    // read.
    const StoreResult<> w = storeRow(db, QStringLiteral("orv_users"), before ? before->rec_no : 0,
                                     before ? before->stored : QVariantMap(), values, recNo);
    // The rollback's own failures are ignored, and the original error is returned. For the
    // session's own account nothing is put back.
    if (!w.ok() && accountMade) {
        // The account as it was: a new one goes, a renamed one gets its name and role back.
        if (!before)
            (void)db.execute(QStringLiteral("CALL `orv_account_drop`(:u, '%')"), {{QStringLiteral("u"), account}});
        else if (!self)
            (void)db.execute(QStringLiteral("CALL `orv_account_save`(:u, :old, NULL, :l)"),
                             {{QStringLiteral("u"), account},
                              {QStringLiteral("old"), oldAccount},
                              {QStringLiteral("l"), before->fields.active}});
    }
    return w;
}

StoreResult<> removeUser(TfrmUniversal &db, const UserRow &row)
{
    // Compared with the session's user name, as in storeUser.
    if (row.account == db.params().User_Name)
        return StoreError::failed(QStringLiteral("Свою учетную запись удаляет другой администратор"));
    // An empty account skips the drop. A failed drop leaves the row in place, so a row never
    // outlives its account.
    if (!row.account.isEmpty() &&
        db.execute(QStringLiteral("CALL `orv_account_drop`(:u, '%')"), {{QStringLiteral("u"), row.account}}) < 0)
        return StoreError::failed(refusal(db));
    return deleteRow(db, QStringLiteral("orv_users"), row.rec_no);
}

StoreResult<QList<AccountName>> orphanAccounts(TfrmUniversal &db)
{
    QSqlQuery q;
    if (!db.exec(q, QStringLiteral("CALL `orv_account_orphans`()")))
        return StoreError::fromDb(db);
    QList<AccountName> out;
    // Columns 0 and 1 of each result row are the user and the host.
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

StoreResult<> dropAccount(TfrmUniversal &db, const AccountName &account)
{
    // The host is passed as given, where removeUser always drops with host '%'.
    if (db.execute(QStringLiteral("CALL `orv_account_drop`(:u, :h)"),
                   {{QStringLiteral("u"), account.user}, {QStringLiteral("h"), account.host}}) < 0)
        return StoreError::failed(refusal(db));
    return {};
}
