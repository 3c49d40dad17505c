#pragma once

#include "frmuniversal.h"

#include <QList>
#include <QObject>
#include <QThread>

// Runs key queries of a long list on a connection of its own in a worker thread, so that a search
// through a large catalogue never stops the user typing. Only the latest request counts: one
// arriving while another runs replaces any that waits, and results of superseded requests are
// dropped.
class BackgroundKeys final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundKeys)

public:
    explicit BackgroundKeys(const ConnectionParams &params, QObject *parent = nullptr);
    ~BackgroundKeys() override;

    void request(const QString &sql);
    bool isBusy() const { return m_running; }

Q_SIGNALS:
    // The keys of the latest request, or ok = false with the server's error.
    void ready(const QString &sql, const QList<int> &keys, bool ok, const QString &error);
    void busyChanged(bool busy);
    void run(int generation, const QString &sql);

private:
    void finished(int generation, const QString &sql, const QList<int> &keys, bool ok, const QString &error);

    QThread m_thread;
    QObject *m_worker = nullptr;
    int m_generation = 0;
    bool m_running = false;
    QString m_pending;
    bool m_hasPending = false;
};
