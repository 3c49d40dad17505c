/*
 * Routes the user and desktop services to whatever backends are installed, falling back to one
 * shared LogBackend that implements all three interfaces. Each setBackend only stores the pointer,
 * and each backend() call picks the installed one or the fallback.
 */
#include "services.h"

#include <QDebug>

namespace {

class LogBackend final : public Messages::Backend, public FileDialogs::Backend, public DesktopServices::Backend
{
public:
    // Every kind of message goes to the log as a warning.
    void show(Messages::Kind, const QString &text) override { qWarning().noquote() << text; }
    Messages::Answer ask(const Messages::Question &question) override
    {
        qWarning().noquote() << question.text;
        // Answering No makes every confirm false when no user can answer.
        return Messages::Answer::No;
    }
    // An empty name, as a cancelled dialog gives.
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

// Null means the fallback is used.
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
