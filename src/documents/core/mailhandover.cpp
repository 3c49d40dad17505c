/*
 * Hands a letter to the desktop's mail program. writeMailAttachment() first copies the stored file
 * into an owner-only folder, handOverArguments() turns the draft into xdg-email arguments, and
 * MailHandOver runs the program and emits finished once. A failure to start, the program's exit,
 * or PatienceMs passing with it still running (taken as success) each end the hand-over, and
 * whichever comes first is reported.
 */
#include "mailhandover.h"

#include "filestore.h"
#include "projectdocuments.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

QStringList handOverArguments(const MailDraft &draft)
{
    // --utf8: the texts are handed over as UTF-8 as they are, not converted from the locale.
    QStringList args{QStringLiteral("--utf8")};
    // xdg-email refuses an option without its text: an empty one is left out.
    if (!draft.subject.isEmpty())
        args << QStringLiteral("--subject") << draft.subject;
    if (!draft.body.isEmpty())
        args << QStringLiteral("--body") << draft.body;
    if (!draft.attachment.isEmpty())
        args << QStringLiteral("--attach") << draft.attachment;
    if (!draft.to.isEmpty())
        args << QStringLiteral("--to") << draft.to;
    return args;
}

StoreResult<QString> writeMailAttachment(TfrmUniversal &db, const QString &storedName, const QString &sendName)
{
    const auto failed = [](const QString &why) { return StoreError::failed(why); };
    // fileName() drops any directory part, so a name such as "../x.pdf" still lands in the mail
    // folder as "x.pdf". A leading dot would make a hidden file, so such a name is refused.
    const QString base = QFileInfo(sendName).fileName();
    if (base.isEmpty() || base.startsWith(QLatin1Char('.')))
        return failed(QStringLiteral("Недопустимое имя файла: ") + sendName);
    const QString top = documentTempFolder();
    const QString folder = top + QStringLiteral("/mail");
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QDir().mkpath(folder);
    QFile::setPermissions(top, ownerOnly);
    QFile::setPermissions(folder, ownerOnly);
    // A folder is used only if it is a directory, and on Unix only if it is also not a symbolic
    // link and is owned by this user. A folder made by someone else or replaced by a link is
    // refused.
    for (const QString &dir : {top, folder}) {
        const QFileInfo info(dir);
#ifdef Q_OS_UNIX
        if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid())
#else
        if (!info.isDir())
#endif
            return failed(QStringLiteral("Временная папка недоступна: ") + dir);
    }
    FileStore store(db);
    const StoreResult<QByteArray> read = store.FileGetByName(storedName);
    if (!read)
        return read.error();
    // Empty content is taken as the file missing from the database.
    if (read->isEmpty())
        return failed(QStringLiteral("Файл не найден в базе: ") + storedName);
    const QString target = folder + QLatin1Char('/') + base;
    // QSaveFile writes aside and renames on commit(), so a failed write leaves no partial file
    // under the target name. An earlier copy with the same name is replaced.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(*read) != read->size() || !out.commit())
        return failed(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ") + out.errorString());
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

MailHandOver::MailHandOver(QObject *parent) : QObject(parent) {}

MailHandOver::~MailHandOver()
{
    // A mail program still running is not killed with the window that started it.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->setParent(nullptr);
        connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
    }
}

void MailHandOver::start(const MailDraft &draft, const QString &program)
{
    m_done = false;
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::errorOccurred, this, [this, program](QProcess::ProcessError e) {
        // Only a failure to start is reported here; a crash arrives through finished.
        if (e == QProcess::FailedToStart)
            finish(false, QStringLiteral("Программа %1 не найдена: на рабочем месте не настроена почтовая программа.")
                              .arg(program));
    });
    connect(m_process, &QProcess::finished, this, [this, program](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 0) {
            finish(true, {});
            return;
        }
        // xdg-email's own codes.
        QString why;
        // A crash maps to -1 and the generic reason; exit code 3, for example, gives the
        // no-mail-program reason.
        switch (status == QProcess::NormalExit ? code : -1) {
        case 3: why = QStringLiteral("на рабочем месте не найдена почтовая программа"); break;
        case 2: why = QStringLiteral("файл вложения не найден"); break;
        case 1: why = QStringLiteral("неверные параметры письма"); break;
        default: why = QStringLiteral("почтовая программа не открылась"); break;
        }
        const QString said = QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed().left(500);
        finish(false, QStringLiteral("Письмо не передано почтовой программе (%1, код %2): %3.%4")
                          .arg(program)
                          .arg(code)
                          .arg(why, said.isEmpty() ? QString() : QStringLiteral("\n") + said));
    });
    // The timer's context is this object, so it cannot fire after the object is gone. If the
    // program is still open after PatienceMs, the hand-over counts as done and finish() ignores a
    // later exit.
    QTimer::singleShot(PatienceMs, this, [this] { finish(true, {}); });
    m_process->start(program, handOverArguments(draft));
}

void MailHandOver::finish(bool ok, const QString &error)
{
    if (std::exchange(m_done, true))
        return;
    Q_EMIT finished(ok, error);
}
