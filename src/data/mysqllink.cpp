#include "mysqllink.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <mysql.h>

#include <poll.h>

MYSQL *handleOf(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    // The driver names the type by its typedef or by the struct behind it.
    if (!v.isValid() || (qstrcmp(v.typeName(), "MYSQL*") != 0 && qstrcmp(v.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<MYSQL *const *>(v.constData());
}

bool linkClosedByServer(const QSqlDatabase &db)
{
    MYSQL *link = db.isOpen() ? handleOf(db) : nullptr;
    if (!link)
        return false;
    const my_socket fd = mysql_get_socket(link);
    if (fd < 0)
        return false;
    // Only the end of the stream counts: unread bytes alone (a TLS record) are no sign.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
