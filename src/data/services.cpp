#include "services.h"

#include <QDebug>

namespace {

class LogBackend final : public Messages::Backend, public FileDialogs::Backend, public DesktopServices::Backend
{
public:
    void show(Messages::Kind, const QString &text) override { qWarning().noquote() << text; }
    Messages::Answer ask(const Messages::Question &question) override
    {
        qWarning().noquote() << question.text;
        return Messages::Answer::No;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QStringList openFileNames(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    bool openUrl(const QUrl &) override { return false; }
};

LogBackend &logBackend()
{
    static LogBackend b;
    return b;
}

Messages::Backend *g_messages = nullptr;
FileDialogs::Backend *g_files = nullptr;
DesktopServices::Backend *g_desktop = nullptr;

} // namespace

void Messages::setBackend(Backend *backend) { g_messages = backend; }
Messages::Backend *Messages::backend() { return g_messages ? g_messages : &logBackend(); }
void FileDialogs::setBackend(Backend *backend) { g_files = backend; }
FileDialogs::Backend *FileDialogs::backend() { return g_files ? g_files : &logBackend(); }
void DesktopServices::setBackend(Backend *backend) { g_desktop = backend; }
DesktopServices::Backend *DesktopServices::backend() { return g_desktop ? g_desktop : &logBackend(); }

ServiceRecorder::ServiceRecorder()
{
    Messages::setBackend(this);
    FileDialogs::setBackend(this);
    DesktopServices::setBackend(this);
}

ServiceRecorder::~ServiceRecorder()
{
    if (g_messages == this)
        Messages::setBackend(nullptr);
    if (g_files == this)
        FileDialogs::setBackend(nullptr);
    if (g_desktop == this)
        DesktopServices::setBackend(nullptr);
}

QStringList ServiceRecorder::texts() const
{
    QStringList out;
    for (const Shown &m : messages)
        out << m.text;
    return out;
}

void ServiceRecorder::clear()
{
    messages.clear();
    questions.clear();
    answers.clear();
    fileAnswers.clear();
    openedUrls.clear();
}

void ServiceRecorder::show(Messages::Kind kind, const QString &text) { messages.append({kind, text}); }

Messages::Answer ServiceRecorder::ask(const Messages::Question &question)
{
    messages.append({Messages::Kind::Information, question.text});
    questions.append(question);
    return answers.isEmpty() ? Messages::Answer::No : answers.takeFirst();
}

QString ServiceRecorder::nextFile() { return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst(); }
QString ServiceRecorder::openFileName(const QString &, const QString &, const QString &) { return nextFile(); }

QStringList ServiceRecorder::openFileNames(const QString &, const QString &, const QString &)
{
    const QString f = nextFile();
    return f.isEmpty() ? QStringList() : f.split(QLatin1Char('\n'));
}

QString ServiceRecorder::saveFileName(const QString &, const QString &, const QString &) { return nextFile(); }

bool ServiceRecorder::openUrl(const QUrl &url)
{
    openedUrls.append(url);
    return true;
}
