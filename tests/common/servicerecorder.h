#pragma once

#include "services.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Records what the code under test showed and answers questions and dialogs from queues.
// Installs itself for its lifetime.
class ServiceRecorder final : public Messages::Backend, public FileDialogs::Backend, public DesktopServices::Backend
{
public:
    ServiceRecorder();
    ~ServiceRecorder() override;
    ServiceRecorder(const ServiceRecorder &) = delete;
    ServiceRecorder &operator=(const ServiceRecorder &) = delete;

    struct Shown
    {
        Messages::Kind kind;
        QString text;
    };
    QList<Shown> messages;      // every message shown, questions included (kind Information)
    QList<Messages::Question> questions; // every question asked, in order
    QList<Messages::Answer> answers; // next answers to questions; No when empty
    QStringList fileAnswers;    // next file names returned by the file dialogs; "" when empty
    QList<QUrl> openedUrls;

    QStringList texts() const;
    void clear();

    void show(Messages::Kind kind, const QString &text) override;
    Messages::Answer ask(const Messages::Question &question) override;
    QString openFileName(const QString &, const QString &, const QString &) override;
    QStringList openFileNames(const QString &, const QString &, const QString &) override;
    QString saveFileName(const QString &, const QString &, const QString &) override;
    bool openUrl(const QUrl &url) override;

private:
    QString nextFile();
};
