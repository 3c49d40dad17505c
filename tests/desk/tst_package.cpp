// The workstation package as an office installs it: built by CPack, unpacked into a throwaway
// root, its declared dependencies read back, and the installed program started against the
// test server.
#include "testdb.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds the workstation's Debian package with cpack once and checks it from three sides: the
// dependencies dpkg-deb reports, the files it unpacks with its desktop entry, and the installed
// programs started against the test database. initTestCase must run first, because it fills m_deb,
// m_info and m_root, which every later slot reads. All external tools go through run(), which
// collects the exit code and both output streams. packageNames() turns a Depends field into bare
// package names. The package and its unpacked tree live under m_dir, a temporary directory that is
// removed with the test object.
struct Run
{
    // Stays -1 when the process times out, fails to start or crashes, so any check for status 0
    // fails in each of those cases.
    int status = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &args, const QString &dir = {}, int timeoutMs = 60000)
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    Run r;
    // A process that fails to start also lands here. It is killed and then waited for so that
    // QProcess is not destroyed while the child still runs. out stays empty, and err names the
    // program and the QProcess error.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("%1 did not finish: %2").arg(program, p.errorString());
        return r;
    }
    // A crash gives no meaningful exit code, so it is mapped to -1 like a timeout.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// "a (>= 1), b | c, d" → a, b, c, d
QStringList packageNames(const QString &depends)
{
    QStringList names;
    // Example: "libc6 (>= 2.34), libqt6sql6:amd64 | foo" splits on ',' and '|' into three pieces.
    // Each piece is cut before '(' and then before ':', and trimmed, giving libc6, libqt6sql6 and
    // foo.
    for (const QString &alternative : depends.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts))
        names << alternative.section(QLatin1Char('('), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed();
    return names;
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void declaresWhatItNeeds();
    void holdsOnlyWhatAWorkstationInstalls();
    void installedProgramsStart();

private:
    QTemporaryDir m_dir;
    QString m_deb;
    QString m_root;
    QString m_info;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Runs in the build directory and writes to m_dir/out, with 240 s allowed instead of run()'s
    // default of 60 s.
    const Run cpack = run(QStringLiteral("cpack"),
                          {QStringLiteral("--config"), QStringLiteral(SOLVERA_BINARY_DIR "/CPackConfig.cmake"),
                           QStringLiteral("-B"), m_dir.filePath(QStringLiteral("out"))},
                          QStringLiteral(SOLVERA_BINARY_DIR), 240000);
    QVERIFY2(cpack.status == 0, qPrintable(cpack.out + cpack.err));
    const QFileInfoList debs = QDir(m_dir.filePath(QStringLiteral("out"))).entryInfoList({QStringLiteral("solvera_*.deb")});
    // Exactly one matching .deb is required, so the file the later slots inspect is unambiguous.
    QCOMPARE(debs.size(), 1);
    m_deb = debs.first().absoluteFilePath();

    const Run info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), m_deb});
    QVERIFY2(info.status == 0, qPrintable(info.err));
    m_info = info.out;
    m_root = m_dir.filePath(QStringLiteral("root"));
    // dpkg -x only extracts the files under m_root, with no install scripts and no changes to the
    // package database.
    const Run unpack = run(QStringLiteral("dpkg"), {QStringLiteral("-x"), m_deb, m_root});
    QVERIFY2(unpack.status == 0, qPrintable(unpack.err));
    qInfo().noquote() << "package" << QFileInfo(m_deb).fileName() << QFileInfo(m_deb).size() / 1024 << "KiB";
}

void TestPackage::declaresWhatItNeeds()
{
    // dpkg-deb --info indents each control field by one space, hence the space after '^'.
    // MultilineOption makes ^ and $ match at each line.
    const QRegularExpressionMatch depends =
        QRegularExpression(QStringLiteral("^ Depends: (.*)$"), QRegularExpression::MultilineOption).match(m_info);
    QVERIFY2(depends.hasMatch(), qPrintable(m_info));
    qInfo().noquote() << "Depends:" << depends.captured(1);
    const QStringList names = packageNames(depends.captured(1));
    // Linked libraries (found by dpkg-shlibdeps) and what Qt loads at run time.
    for (const char *needed : {"libqt6widgets6", "libqt6sql6", "libquazip1-qt6-1", "libtiff6", "libqt6keychain1",
                               "libqt6sql6-mysql", "qt6-qpa-plugins", "qt6-translations-l10n", "fonts-liberation2"})
        QVERIFY2(names.contains(QLatin1String(needed)), needed);
    // A workstation connects to the company's server: no server of its own.
    QVERIFY(!names.contains(QStringLiteral("mariadb-server")));
    // Every name is a real package: this machine has them all installed.
    for (const QString &name : names) {
        // dpkg-query -W exits non-zero for a name it does not know, and the failing name is
        // reported.
        const Run query = run(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), name});
        QVERIFY2(query.status == 0, qPrintable(name + QStringLiteral(": ") + query.err));
    }
    QVERIFY(m_info.contains(QStringLiteral(" Section: office")));
}

void TestPackage::holdsOnlyWhatAWorkstationInstalls()
{
    const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_deb});
    QVERIFY2(contents.status == 0, qPrintable(contents.err));
    const QStringList allowed = {QStringLiteral("./usr/bin/"), QStringLiteral("./usr/share/applications/"),
                                 QStringLiteral("./usr/share/icons/"), QStringLiteral("./usr/share/solvera/")};
    for (const QString &line : contents.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The path is the last space-separated field of the listing. Directory entries end in '/'
        // and are skipped, so only files must fall under an allowed prefix.
        const QString path = line.section(QLatin1Char(' '), -1);
        if (path.endsWith(QLatin1Char('/')))
            continue;
        QVERIFY2(std::any_of(allowed.begin(), allowed.end(), [&](const QString &a) { return path.startsWith(a); }),
                 qPrintable(path));
    }
    for (const char *program : {"solvera", "solvera-import", "solvera-render"})
        QVERIFY2(QFileInfo(m_root + QStringLiteral("/usr/bin/") + QLatin1String(program)).isExecutable(), program);

    const QString desktop = m_root + QStringLiteral("/usr/share/applications/solvera.desktop");
    const Run validate = run(QStringLiteral("desktop-file-validate"), {desktop});
    // Warnings can be printed with exit status 0, so empty output is required as well.
    QVERIFY2(validate.status == 0 && validate.out.isEmpty(), qPrintable(validate.out + validate.err));
    QFile entry(desktop);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The leading "\n" makes each key start a line. For Exec and Icon the trailing "\n" also
    // forbids anything after the value, so "Exec=solvera %F" would fail.
    QVERIFY(text.contains(QStringLiteral("\nCategories=Office;")));
    QVERIFY(text.contains(QStringLiteral("\nExec=solvera\n")));
    QVERIFY(text.contains(QStringLiteral("\nIcon=solvera\n")));
    QVERIFY(QFileInfo::exists(m_root + QStringLiteral("/usr/share/icons/hicolor/scalable/apps/solvera.svg")));
}

void TestPackage::installedProgramsStart()
{
    TestDatabase t;
    REQUIRE_DB(t);
    const ConnectionParams p = t.params();
    const QString bin = m_root + QStringLiteral("/usr/bin/");
    // Every library the installed programs load is on this machine.
    for (const char *program : {"solvera", "solvera-import", "solvera-render"}) {
        const Run ldd = run(QStringLiteral("ldd"), {bin + QLatin1String(program)});
        // ldd prints "not found" for each library it cannot resolve.
        QVERIFY2(ldd.status == 0 && !ldd.out.contains(QStringLiteral("not found")), qPrintable(ldd.out));
    }
    const QString passwordFile = QProcessEnvironment::systemEnvironment().value(QStringLiteral("SOLVERA_TEST_PASSWORD_FILE"));
    const Run check = run(bin + QStringLiteral("solvera"),
                          {QStringLiteral("--check"), QStringLiteral("--server"), QStringLiteral("%1:%2").arg(p.Server).arg(p.Port),
                           QStringLiteral("--database"), p.Database, QStringLiteral("--user"), p.User_Name,
                           QStringLiteral("--password-file"), passwordFile});
    QVERIFY2(check.status == 0, qPrintable(check.err));
    // Expects the test database to hold no projects and no catalogue items.
    QCOMPARE(check.out.trimmed(), QStringLiteral("Подключено: проектов 0, позиций каталога 0"));
    for (const char *tool : {"solvera-import", "solvera-render"}) {
        const Run help = run(bin + QLatin1String(tool), {QStringLiteral("--help")});
        QVERIFY2(help.status == 0 && help.out.contains(QStringLiteral("--password-file")), qPrintable(help.out + help.err));
    }
}

// No QApplication is created, since this test only runs processes.
QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
