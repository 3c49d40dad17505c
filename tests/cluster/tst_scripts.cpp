#include "serverscript.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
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

// The database scripts as the other local users meet them: no secret on a command line.
class TestScripts : public QObject
{
    Q_OBJECT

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

};

QTEST_GUILESS_MAIN(TestScripts)
#include "tst_scripts.moc"
