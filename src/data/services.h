#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Services that talk to the user or the desktop. The data libraries call them without knowing
// about widgets; the program installs backends with real message boxes and file dialogs, the
// tests install recorders. Without a backend, messages go to the debug log and dialogs answer
// "cancelled".

class Messages
{
public:
    enum class Kind { Information, Warning, Error };
    enum class Answer { Yes, No, Cancel };

    // A question with its own caption and buttons; an empty caption is the program's name.
    struct Question
    {
        QString text;
        QString caption;
        QString yesText = QStringLiteral("Да");
        QString noText = QStringLiteral("Нет");
        bool withCancel = false; // a third button "Отмена"; without it the answer is Yes or No
        bool yesIsDefault = false;
    };

    class Backend
    {
    public:
        virtual ~Backend() = default;
        // Texts are shown as plain text: data in them is never taken for markup.
        virtual void show(Kind kind, const QString &text) = 0;
        virtual Answer ask(const Question &question) = 0;
    };

    static void setBackend(Backend *backend); // not owned; nullptr restores the default
    static Backend *backend();

    static void information(const QString &text) { backend()->show(Kind::Information, text); }
    static void warning(const QString &text) { backend()->show(Kind::Warning, text); }
    static void error(const QString &text) { backend()->show(Kind::Error, text); }
    static bool confirm(const QString &text) { return confirm(Question{.text = text}); }
    static bool confirm(const Question &question) { return backend()->ask(question) == Answer::Yes; }
    static Answer ask(const Question &question) { return backend()->ask(question); }
};

class FileDialogs
{
public:
    class Backend
    {
    public:
        virtual ~Backend() = default;
        virtual QString openFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
        virtual QStringList openFileNames(const QString &caption, const QString &dir, const QString &filter) = 0;
        virtual QString saveFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    };

    static void setBackend(Backend *backend);
    static Backend *backend();

    static QString openFileName(const QString &caption, const QString &dir = {}, const QString &filter = {})
    {
        return backend()->openFileName(caption, dir, filter);
    }
    static QStringList openFileNames(const QString &caption, const QString &dir = {}, const QString &filter = {})
    {
        return backend()->openFileNames(caption, dir, filter);
    }
    static QString saveFileName(const QString &caption, const QString &dir = {}, const QString &filter = {})
    {
        return backend()->saveFileName(caption, dir, filter);
    }
};

// Opening a file or a web address with the program the desktop associates with it.
class DesktopServices
{
public:
    class Backend
    {
    public:
        virtual ~Backend() = default;
        virtual bool openUrl(const QUrl &url) = 0;
    };

    static void setBackend(Backend *backend);
    static Backend *backend();
    static bool openUrl(const QUrl &url) { return backend()->openUrl(url); }
};
