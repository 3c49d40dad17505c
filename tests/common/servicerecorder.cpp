/*
 * Implements the recorder. It installs itself as the backend for messages, file dialogs and URL
 * opening on construction, and on destruction removes itself only where it is still installed.
 * Shown messages and asked questions are appended in order, while answers and file names are taken
 * from the front of queues the test fills beforehand.
 */
#include "servicerecorder.h"

ServiceRecorder::ServiceRecorder()
{
    Messages::setBackend(this);
    FileDialogs::setBackend(this);
    DesktopServices::setBackend(this);
}

ServiceRecorder::~ServiceRecorder()
{
    // Only a backend still pointing here is unset, so a recorder installed later keeps its place.
    if (Messages::backend() == this)
        Messages::setBackend(nullptr);
    if (FileDialogs::backend() == this)
        FileDialogs::setBackend(nullptr);
    if (DesktopServices::backend() == this)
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
    // Questions are also recorded as messages, so texts() lists them in the order shown.
    messages.append({Messages::Kind::Information, question.text});
    questions.append(question);
    // An empty queue answers No.
    return answers.isEmpty() ? Messages::Answer::No : answers.takeFirst();
}

QString ServiceRecorder::nextFile() { return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst(); }
QString ServiceRecorder::openFileName(const QString &, const QString &, const QString &) { return nextFile(); }

QStringList ServiceRecorder::openFileNames(const QString &, const QString &, const QString &)
{
    const QString f = nextFile();
    // One queued entry serves a multi-file dialog: "a.csv\nb.csv" gives two names; an empty queue
    // gives none.
    return f.isEmpty() ? QStringList() : f.split(QLatin1Char('\n'));
}

QString ServiceRecorder::saveFileName(const QString &, const QString &, const QString &) { return nextFile(); }

bool ServiceRecorder::openUrl(const QUrl &url)
{
    openedUrls.append(url);
    return true;
}
