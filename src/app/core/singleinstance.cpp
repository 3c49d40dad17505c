/*
 * Keeps one program per user session through a local socket named by a key. listen() first probes
 * the name: if a live instance answers, it refuses. Otherwise it clears a leftover socket and
 * serves, emitting activated with the argument list each later start sends. A later start calls
 * handOver, which connects, writes its arguments as a QDataStream-serialised QStringList and
 * disconnects.
 */
#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent), m_key(key) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultKey()
{
    // The key hashes user, session and display together, so each graphical session gets its own
    // name. The SHA-1 hex is cut to 16 characters to keep the socket name short and fixed in
    // length.
    const QByteArray user = qgetenv("USER") + qgetenv("XDG_SESSION_ID") + qgetenv("DISPLAY");
    return QStringLiteral("solvera-") +
           QString::fromLatin1(QCryptographicHash::hash(user, QCryptographicHash::Sha1).toHex().left(16));
}

bool SingleInstance::handOver(const QStringList &arguments)
{
    QLocalSocket socket;
    socket.connectToServer(m_key);
    // No listener within half a second means there is no other instance to take the arguments.
    if (!socket.waitForConnected(500))
        return false;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << arguments;
    socket.write(data);
    // Returns true once connected, without checking that the write completed within the second.
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    {
        QLocalSocket probe;
        probe.connectToServer(m_key);
        if (probe.waitForConnected(200))
            return false; // a live instance answers
    }
    // Whatever is left under the name belongs to an instance that is gone.
    QLocalServer::removeServer(m_key);
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket to the user who created it.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_key))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Drains every pending connection. Each socket deletes itself on disconnect, and its whole
        // available data is decoded as one argument list.
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                QStringList args;
                QDataStream in(s->readAll());
                in >> args;
                Q_EMIT activated(args);
            });
        }
    });
    return true;
}
