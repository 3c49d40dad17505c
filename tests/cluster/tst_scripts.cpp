#include "serverscript.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Every command line on the machine, read over and over while the scripts run: what any local
// user can see with ps.
class CommandLineWatch
{
public:
    explicit CommandLineWatch(QByteArray secret)
        : m_secret(std::move(secret))
        , m_thread([this] { run(); })
    {
    }
    ~CommandLineWatch() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    QStringList seen() const { return m_seen; }
    int sweeps() const { return m_sweeps; }

private:
    void run()
    {
        while (!m_stop) {
            DIR *proc = opendir("/proc");
            if (!proc)
                return;
            while (dirent *e = readdir(proc)) {
                if (e->d_name[0] < '0' || e->d_name[0] > '9')
                    continue;
                const int fd = open((std::string("/proc/") + e->d_name + "/cmdline").c_str(), O_RDONLY);
                if (fd < 0)
                    continue;
                char buffer[65536];
                const ssize_t n = read(fd, buffer, sizeof buffer);
                close(fd);
                if (n <= 0)
                    continue;
                QByteArray line(buffer, n);
                line.replace('\0', ' ');
                if (line.contains(m_secret) && m_seen.size() < 10)
                    m_seen << QString::fromUtf8(line);
            }
            closedir(proc);
            ++m_sweeps;
        }
    }

    QByteArray m_secret;
    QStringList m_seen;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sweeps{0};
    std::thread m_thread;
};

// A loopback TCP socket on a given port: only bound (as a program about to use it), listening,
// or connected out from it (as a client's outgoing connection). -1 when the port is taken.
int holdPort(int port, bool listening, int peerPort = 0)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); // not handed down to the scripts
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    if (listening && listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    if (peerPort) {
        sockaddr_in peer = a;
        peer.sin_port = htons(quint16(peerPort));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

int boundPort(int fd)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
    return ntohs(a.sin_port);
}

// A connection from the port to a local peer, as a client's, closed after a while from the
// peer's end first (the end that closes first is the one that lingers).
class PassingConnection
{
public:
    explicit PassingConnection(int port)
    {
        m_peer = holdPort(0, true);
        m_client = m_peer < 0 ? -1 : holdPort(port, false, boundPort(m_peer));
        m_accepted = m_client < 0 ? -1 : accept4(m_peer, nullptr, nullptr, SOCK_CLOEXEC);
    }
    ~PassingConnection()
    {
        if (m_release.joinable())
            m_release.join();
        close(m_peer);
    }
    bool isValid() const { return m_accepted >= 0; }
    void releaseAfter(std::chrono::seconds delay)
    {
        m_release = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            close(m_accepted);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            close(m_client);
        });
    }

private:
    int m_peer = -1, m_client = -1, m_accepted = -1;
    std::thread m_release;
};

QPair<int, int> outgoingRange()
{
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!f.open(QIODevice::ReadOnly))
        return {32768, 60999};
    const QStringList parts = QString::fromLatin1(f.readAll()).simplified().split(QLatin1Char(' '));
    return {parts.value(0).toInt(), parts.value(1).toInt()};
}

bool script(const QStringList &arguments, QString *out = nullptr,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QString error;
    const auto result = dbScript(arguments, &error, env);
    if (!result)
        qWarning().noquote() << error;
    else if (out)
        *out = *result;
    return bool(result);
}

} // namespace

// The database scripts as the other local users and programs meet them: no secret on a command
// line, server ports clear of outgoing connections, a taken port waited for or given up.
class TestScripts : public QObject
{
    Q_OBJECT

    QTemporaryDir server; // made on its first start, used by the port tests in turn

private Q_SLOTS:
    // The administrator's password goes to the server, never onto a command line: every tool
    // the scripts run is recorded, and the process list is read throughout.
    void noSecretOnAnyCommandLine()
    {
        QTemporaryDir server, tools;
        QByteArray password("Pw");
        for (int i = 0; i < 22; ++i)
            password.append("abcdefghijkmnopqrstuvwxyz23456789"[QRandomGenerator::global()->bounded(33)]);
        {
            QFile pw(server.filePath(QStringLiteral("admin.password")));
            QVERIFY(pw.open(QIODevice::WriteOnly));
            pw.write(password + '\n');
            pw.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        const QString log = tools.filePath(QStringLiteral("argv.log"));
        for (const char *tool : {"mariadb", "mariadb-admin", "mariadb-dump", "mariadbd", "mariadb-install-db", "gzip"}) {
            const QString path = tools.filePath(QString::fromLatin1(tool));
            QFile wrapper(path);
            QVERIFY(wrapper.open(QIODevice::WriteOnly));
            wrapper.write("#!/bin/bash\nprintf '%s ' \"${0##*/}\" \"$@\" >>\"$ARGV_LOG\"; echo >>\"$ARGV_LOG\"\n"
                          "export PATH=\"$REAL_PATH\"\nexec \"${0##*/}\" \"$@\"\n");
            wrapper.close();
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ARGV_LOG"), log);
        env.insert(QStringLiteral("REAL_PATH"), env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("PATH"), tools.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));

        CommandLineWatch watch(password);
        const QString dir = server.path(), dump = server.filePath(QStringLiteral("b.sql.gz"));
        bool ok = script({QStringLiteral("start"), dir}, nullptr, env)
                  && script({QStringLiteral("create"), dir, QStringLiteral("secret_test")}, nullptr, env)
                  && script({QStringLiteral("admin"), dir}, nullptr, env)
                  && script({QStringLiteral("backup"), dir, dump}, nullptr, env)
                  && script({QStringLiteral("restore"), dir, dump}, nullptr, env);
        script({QStringLiteral("stop"), dir}, nullptr, env);
        watch.stop();
        QVERIFY(ok);
        QVERIFY(watch.sweeps() > 10);
        QFile recorded(log);
        QVERIFY(recorded.open(QIODevice::ReadOnly));
        const QByteArray lines = recorded.readAll();
        QVERIFY2(lines.contains("mariadb "), lines.constData()); // the wrappers were in the way
        QVERIFY2(!lines.contains(password), lines.constData());
        QVERIFY2(watch.seen().isEmpty(), qPrintable(watch.seen().join(QLatin1Char('\n'))));
    }

    // A server's port lies outside the range outgoing connections take theirs from; a port that
    // another program bound is given up for the next (here the range leaves six ports, every
    // other one bound by the test: only the free ones can be had).
    void portOutsideOutgoingRange()
    {
        QString port;
        const auto range = outgoingRange();
        QVERIFY(script({QStringLiteral("start"), server.path()}, &port));
        script({QStringLiteral("stop"), server.path()});
        QVERIFY2(port.toInt() < range.first || port.toInt() > range.second, qPrintable(port));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SOLVERA_LOCAL_PORT_RANGE"), QStringLiteral("10000 65529"));
        QList<int> held;
        for (int p : {65530, 65532, 65534})
            if (const int fd = holdPort(p, false); fd >= 0)
                held << fd;
        const bool started = script({QStringLiteral("start"), server.path()}, &port, env);
        script({QStringLiteral("stop"), server.path()});
        for (int fd : std::as_const(held))
            close(fd);
        QVERIFY(started);
        QVERIFY2(QList<int>({65531, 65533, 65535}).contains(port.toInt()), qPrintable(port));
    }

    // The port a restart asks for, held for a while by an outgoing connection, is waited for;
    // held by another server, it is refused at once, and a start without it takes another.
    void restartOnTakenPort()
    {
        const QString dir = server.path();
        QString port, again;
        QVERIFY(script({QStringLiteral("start"), dir}, &port));
        const auto stopServer = qScopeGuard([&] { script({QStringLiteral("stop"), dir}); });
        QVERIFY(script({QStringLiteral("stop"), dir}));

        {
            PassingConnection connection(port.toInt());
            QVERIFY2(connection.isValid(), "could not take the server's port for an outgoing connection");
            connection.releaseAfter(std::chrono::seconds(3));
            QVERIFY(script({QStringLiteral("start"), dir, port}, &again));
        }
        QCOMPARE(again, port);
        QVERIFY(script({QStringLiteral("stop"), dir}));

        const int listener = holdPort(port.toInt(), true);
        QVERIFY(listener >= 0);
        QElapsedTimer timer;
        timer.start();
        QString error;
        QVERIFY(!dbScript({QStringLiteral("start"), dir, port}, &error));
        QVERIFY2(error.contains(QLatin1String("taken by another program")), qPrintable(error));
        QVERIFY(timer.elapsed() < 20000);
        const bool elsewhere = script({QStringLiteral("start"), dir}, &again);
        close(listener);
        QVERIFY(elsewhere);
        QVERIFY(again != port);
    }

    // A cluster node restarts although ports it remembered are taken: its SQL port, which the
    // workstations know, is waited for; a group port held for good is given up for a new one.
    void clusterNodeRestartsOnTakenPorts()
    {
        if (!qEnvironmentVariable("SOLVERA_TEST_PORT").contains(QLatin1Char(',')))
            QSKIP("runs with scripts/test.sh --cluster");
        QTemporaryDir dir;
        QString ports;
        QVERIFY(script({QStringLiteral("cluster"), QStringLiteral("start"), dir.path()}, &ports));
        const auto stopCluster = qScopeGuard([&] { script({QStringLiteral("cluster"), QStringLiteral("stop"), dir.path()}); });
        const auto remembered = [&](int node) {
            QFile f(dir.filePath(QStringLiteral("ports")));
            f.open(QIODevice::ReadOnly);
            return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n')).value(node - 1).split(QLatin1Char(' '));
        };
        const QStringList before = remembered(3); // node, SQL, group, incremental, full transfer
        QCOMPARE(before.size(), 5);
        const QString node3 = dir.filePath(QStringLiteral("node3"));
        QVERIFY(script({QStringLiteral("stop"), node3}));

        const int group = holdPort(before.at(2).toInt(), true);
        QVERIFY(group >= 0);
        QString again;
        bool restarted = false;
        {
            PassingConnection connection(before.at(1).toInt());
            QVERIFY(connection.isValid());
            connection.releaseAfter(std::chrono::seconds(3));
            restarted = script({QStringLiteral("cluster"), QStringLiteral("start"), dir.path()}, &again);
        }
        close(group);
        QVERIFY(restarted);
        QCOMPARE(again, ports);
        const QStringList after = remembered(3);
        QCOMPARE(after.at(1), before.at(1));
        QVERIFY(after.at(2) != before.at(2));
        QString state;
        QVERIFY(script({QStringLiteral("client"), node3, QStringLiteral("-N"), QStringLiteral("-e"),
                        QStringLiteral("SELECT LOWER(variable_name), variable_value FROM information_schema.global_status "
                                       "WHERE variable_name IN ('wsrep_cluster_size','wsrep_local_state_comment') ORDER BY 1")},
                       &state));
        QCOMPARE(state.simplified(), QStringLiteral("wsrep_cluster_size 3 wsrep_local_state_comment Synced"));
    }
};

QTEST_GUILESS_MAIN(TestScripts)
#include "tst_scripts.moc"
