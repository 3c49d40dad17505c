#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// One running program per user session: the first start listens on a local socket named after
// the user; a later start hands it its command line and ends.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    explicit SingleInstance(const QString &key = defaultKey(), QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultKey();

    // True when another instance took the message: this one should end.
    bool handOver(const QStringList &arguments);
    // Starts listening; false when the name is taken by a live instance.
    bool listen();

Q_SIGNALS:
    void activated(const QStringList &arguments);

private:
    QString m_key;
    QLocalServer *m_server = nullptr;
};
