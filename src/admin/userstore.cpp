/*
 * Builds the statements of the users window and runs those of the database account that goes with
 * each user. The list spec and keys query describe the grid, while userRow, saveUser and
 * deleteUser read and write orv_users through the shared row helpers. userRow keeps the columns as
 * read, which saveUser hands back so an edit only lands on an unchanged row. accountPlan turns a
 * name, password and level into account statements as literal text, and ApplyAccountRights runs
 * that plan statement by statement. Alongside it, ApplyAccountRights builds a second plan with
 * "***" for display and masks the password in the server's errors.
 */
#include "userstore.h"

#include "formats.h"
#include "frmuniversal.h"
#include "sqltext.h"
#include "storerow.h"


namespace {

// Server error numbers the account statements expect.
constexpr int ER_NONEXISTING_GRANT = 1141; // revoking what was never granted
constexpr int ER_PASSWORD_NO_MATCH = 1133; // granting to an account that does not exist

// The ten columns the dialog writes; lastlogin and userpass are not among them, so the conflict
// check in saveUser ignores them.
const QStringList &userColumns()
{
    static const QStringList columns{QStringLiteral("username"),       QStringLiteral("usergroup"),
                                     QStringLiteral("user_fio"),       QStringLiteral("email"),
                                     QStringLiteral("phone_1"),        QStringLiteral("phone_2"),
                                     QStringLiteral("address_index"),  QStringLiteral("address_line_1"),
                                     QStringLiteral("address_line_2"), QStringLiteral("active")};
    return columns;
}

// The same ten columns as userColumns; the password is not written to the table.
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

// `db`.* for GRANT and REVOKE: "_" and "%" are wildcards in a database name there.
QString grantTarget(const QString &database)
{
    QString name = database;
    name.replace(QLatin1Char('`'), QStringLiteral("``"));
    // Example: database "shop_db" becomes `shop\_db`.*, so the grant does not also cover e.g.
    // "shopXdb".
    name.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    name.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    return QLatin1Char('`') + name + QStringLiteral("`.*");
}

} // namespace

QStringList accessLevelTexts()
{
    // Index 0-2 is the level stored in active and the level handled by accountPlan.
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
    // The last column, lastlogin, is shown as a date only.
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
    // A non-empty order is used as given, so it must carry its own " ORDER BY".
    s.sql += order.isEmpty() ? QStringLiteral(" ORDER BY `username`") : order;
    return s;
}

bool usersTableReadable(TfrmUniversal &db)
{
    return tableReadable(db, QStringLiteral("orv_users"));
}

std::optional<UserRow> userRow(TfrmUniversal &db, int recNo)
{
    const std::optional<QVariantMap> row = readRow(db, QStringLiteral("orv_users"), recNo);
    // No row read means no user: the caller gets nullopt, not an empty user.
    if (!row)
        return std::nullopt;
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
    u.fields.active = row->value(QStringLiteral("active")).toInt();
    u.lastlogin = row->value(QStringLiteral("lastlogin")).toDate();
    // The raw values by column, handed back to storeRow by saveUser as the state the edit was
    // based on.
    for (const QString &c : userColumns())
        u.stored.insert(c, row->value(c));
    return u;
}

RowWrite saveUser(TfrmUniversal &db, const std::optional<UserRow> &before, const UserFields &fields, int *recNo)
{
    QVariantMap values = valuesOf(fields);
    // userpass is always written empty: the password only reaches the database account.
    values.insert(QStringLiteral("userpass"), QStringLiteral(""));
    // Without a previous row, key 0 and empty stored values make storeRow add a new row.
    return storeRow(db, QStringLiteral("orv_users"), before ? before->rec_no : 0, before ? before->stored : QVariantMap(),
                    values, recNo);
}

RowWrite deleteUser(TfrmUniversal &db, int recNo)
{
    return deleteRow(db, QStringLiteral("orv_users"), recNo);
}

QString accountName(const QString &username)
{
    return Translit(username.trimmed());
}

AccountPlan accountPlan(const QString &username, const QString &password, int level, const QString &database,
                        bool backslashEscapes)
{
    // '%' as host lets the account connect from any host.
    const QString account = sqlQuote(accountName(username), backslashEscapes) + QStringLiteral("@'%'");
    const QString target = grantTarget(database);
    AccountPlan p;
    // Without a password, create and password stay empty and ApplyAccountRights makes no account.
    if (!password.isEmpty()) {
        const QString secret = sqlQuote(password, backslashEscapes);
        // IF NOT EXISTS turns an existing account into a warning instead of an error;
        // ApplyAccountRights reads the warning count to know it.
        p.create = QStringLiteral("CREATE USER IF NOT EXISTS ") + account + QStringLiteral(" IDENTIFIED BY ") + secret;
        p.password = QStringLiteral("ALTER USER ") + account + QStringLiteral(" IDENTIFIED BY ") + secret + QLatin1Char(';');
    }
    switch (level) {
    case 0:
        // Level 0 removes all privileges and the grant option; level 1 removes the grant option
        // and grants all; level 2 grants all with the grant option.
        p.rights << QStringLiteral("REVOKE ALL ON ") + target + QStringLiteral(" FROM ") + account + QLatin1Char(';')
                 << QStringLiteral("REVOKE GRANT OPTION ON ") + target + QStringLiteral(" FROM ") + account +
                        QLatin1Char(';');
        break;
    case 1:
        p.rights << QStringLiteral("REVOKE GRANT OPTION ON ") + target + QStringLiteral(" FROM ") + account +
                        QLatin1Char(';')
                 << QStringLiteral("GRANT ALL ON ") + target + QStringLiteral(" TO ") + account + QLatin1Char(';');
        break;
    case 2:
        p.rights << QStringLiteral("GRANT ALL ON ") + target + QStringLiteral(" TO ") + account +
                        QStringLiteral(" WITH GRANT OPTION;");
        break;
    default:
        break; // a level set in the database directly keeps the account's privileges
    }
    p.flush = QStringLiteral("FLUSH PRIVILEGES;");
    return p;
}

AccountResult ApplyAccountRights(TfrmUniversal &db, const QString &username, const QString &password, int level)
{
    AccountResult result;
    const QString database = db.scalar(QStringLiteral("SELECT DATABASE()")).toString();
    // DATABASE() is NULL when the connection has no default database; then no statement runs.
    if (database.isEmpty()) {
        result.errors << QStringLiteral("Не выбрана база данных: ") + db.lastError();
        return result;
    }
    const AccountPlan plan = accountPlan(username, password, level, database, db.backslashEscapes());
    // The statements as the caller may see them: the password never leaves this function.
    const AccountPlan shown = accountPlan(username, password.isEmpty() ? QString() : QStringLiteral("***"), level,
                                          database, db.backslashEscapes());
    const QString quoted = sqlQuote(password, db.backslashEscapes());
    const auto hidden = [&](QString text) {
        if (!password.isEmpty())
            text.replace(quoted, QStringLiteral("'***'")).replace(password, QStringLiteral("***"));
        return text;
    };
    // ExecAccountStatement: one statement directly on the connection; false with its error.
    const auto ExecAccountStatement = [&](const QString &sql, const QString &shownSql, bool quietIfNotGranted) {
        // The shown text is added before running, so refused statements are listed too.
        result.statements << shownSql;
        if (db.execute(sql) >= 0)
            return true;
        // Only REVOKE statements pass quietIfNotGranted: error 1141 there fails without an error
        // message.
        if (quietIfNotGranted && db.lastNativeError() == ER_NONEXISTING_GRANT)
            return false;
        if (db.lastNativeError() == ER_PASSWORD_NO_MATCH)
            result.errors << QStringLiteral("Учетной записи %1 на сервере нет: задайте пароль, чтобы ее создать")
                                 .arg(accountName(username));
        else
            result.errors << hidden(db.lastError());
        return false;
    };
    // With a password, the create statement runs first; when it succeeds and left a warning, the
    // account existed and ALTER USER sets the typed password.
    if (!plan.create.isEmpty() && ExecAccountStatement(plan.create, shown.create, false)) {
        // A warning says the account was there: the password typed replaces its old one.
        if (db.scalar(QStringLiteral("SELECT @@warning_count")).toInt() > 0)
            ExecAccountStatement(plan.password, shown.password, false);
    }
    // Every rights statement runs even when an earlier one failed; e.g. at level 1 a grant option
    // never granted fails its REVOKE quietly and GRANT ALL still runs.
    for (qsizetype i = 0; i < plan.rights.size(); ++i)
        ExecAccountStatement(plan.rights.at(i), shown.rights.at(i), plan.rights.at(i).startsWith(QLatin1String("REVOKE")));
    // Account statements take effect at once; flushing needs a right an administrator of users
    // may lack, so its failure is no error.
    result.statements << plan.flush;
    (void)db.execute(plan.flush);
    return result;
}
