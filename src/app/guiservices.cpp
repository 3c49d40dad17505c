#include "guiservices.h"

#include "frmuniversal.h"
#include "services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace {

class GuiBackend final : public Messages::Backend, public FileDialogs::Backend, public DesktopServices::Backend
{
public:
    QPointer<QWidget> parent;

    QWidget *owner() const { return parent ? parent.data() : QApplication::activeWindow(); }

    void show(Messages::Kind kind, const QString &text) override
    {
        const QString title = QApplication::applicationDisplayName();
        switch (kind) {
        case Messages::Kind::Information:
            QMessageBox::information(owner(), title, text);
            break;
        case Messages::Kind::Warning:
            QMessageBox::warning(owner(), title, text);
            break;
        case Messages::Kind::Error:
            QMessageBox::critical(owner(), title, text);
            break;
        }
    }

    Messages::Answer ask(const QString &text, bool withCancel) override
    {
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
        if (withCancel)
            buttons |= QMessageBox::Cancel;
        switch (QMessageBox::question(owner(), QApplication::applicationDisplayName(), text, buttons)) {
        case QMessageBox::Yes:
            return Messages::Answer::Yes;
        case QMessageBox::No:
            return Messages::Answer::No;
        default:
            return Messages::Answer::Cancel;
        }
    }

    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(owner(), caption, dir, filter);
    }
    QStringList openFileNames(const QString &caption, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getOpenFileNames(owner(), caption, dir, filter);
    }
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getSaveFileName(owner(), caption, dir, filter);
    }
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

void installGuiServices(QWidget *dialogParent)
{
    static GuiBackend backend;
    backend.parent = dialogParent;
    Messages::setBackend(&backend);
    FileDialogs::setBackend(&backend);
    DesktopServices::setBackend(&backend);
    TfrmUniversal::setBusyHook([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}
