/*
 * Connects the program's message, file-dialog and desktop-service calls to Qt widgets through one
 * backend object. installGuiServices sets that object as the backend of all three services and
 * sets a busy hook that shows a wait cursor. The object is static and shared, so calling
 * installGuiServices again only changes the parent for later dialogs.
 */
#include "guiservices.h"

#include "frmuniversal.h"
#include "services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

class GuiBackend final : public Messages::Backend, public FileDialogs::Backend, public DesktopServices::Backend
{
public:
    QPointer<QWidget> parent;

    // The QPointer becomes null when the parent widget is destroyed, and dialogs then fall back to
    // the active window.
    QWidget *owner() const { return parent ? parent.data() : QApplication::activeWindow(); }

    void show(Messages::Kind kind, const QString &text) override
    {
        // The kind's number indexes the icon table, so its order must follow Messages::Kind.
        static const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning, QMessageBox::Critical};
        QMessageBox box(icons[int(kind)], QApplication::applicationDisplayName(), text, QMessageBox::Ok, owner());
        // Messages carry data (names, server texts) that must not be read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    Messages::Answer ask(const Messages::Question &q) override
    {
        QMessageBox box(QMessageBox::Question,
                        q.caption.isEmpty() ? QApplication::applicationDisplayName() : q.caption, q.text,
                        QMessageBox::NoButton, owner());
        box.setTextFormat(Qt::PlainText);
        QAbstractButton *yes = box.addButton(q.yesText, QMessageBox::YesRole);
        QAbstractButton *no = box.addButton(q.noText, QMessageBox::NoRole);
        QAbstractButton *cancel = q.withCancel ? box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole) : nullptr;
        box.setDefaultButton(static_cast<QPushButton *>(q.yesIsDefault ? yes : no));
        // Escape picks Cancel when offered, else No.
        box.setEscapeButton(cancel ? cancel : no);
        box.exec();
        // Without a Cancel button, any answer but Yes counts as No. With one, only the No button
        // counts as No and everything else, Escape included, as Cancel.
        if (box.clickedButton() == yes)
            return Messages::Answer::Yes;
        if (box.clickedButton() == no || !cancel)
            return Messages::Answer::No;
        return Messages::Answer::Cancel;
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
    // Qt stacks override cursors, so each busy true must be matched by a false for the normal
    // cursor to return.
    TfrmUniversal::setBusyHook([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}
