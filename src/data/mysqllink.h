#pragma once

class QSqlDatabase;
typedef struct st_mysql MYSQL;

// The MariaDB client link under a Qt connection, for what the driver does not offer.

// The link's handle, or null when the connection is not open or its driver is not MariaDB's.
MYSQL *handleOf(const QSqlDatabase &db);

// Whether the server has closed an idle link (a restart, a KILL, its idle timeout): seen on the
// socket without a round trip. False while the link looks alive or is not open.
bool linkClosedByServer(const QSqlDatabase &db);
