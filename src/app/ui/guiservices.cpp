/*
 * Routes the program's messages, questions, file dialogs, URL opening and wait cursor to Qt
 * widgets. One static GuiBackend implements all three backend interfaces, and installGuiServices
 * points each service at it. It may be called again to change the dialogs' parent. Without a
 * parent, or once that parent is destroyed, dialogs fall back to the active window. File dialogs
 * are Qt's own, with a proxy model that writes file sizes in the locale's traditional units.
 */
#include "guiservices.h"

#include "frmmain.h"
#include "frmuniversal.h"
#include "services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// Sizes in the file dialog as a Russian desktop writes them ("12,1 кБ"): Qt writes "KiB" in
// every language.
class FileSizesInWords final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Column 1 of a QFileSystemModel holds the sizes; folders keep the source model's text.
        if (role == Qt::DisplayRole && index.column() == 1) {
            const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
            const QModelIndex source = mapToSource(index);
            if (files && !files->isDir(source))
                return QLocale().formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Qt's own file dialog where the desktop offers none of its own.
QStringList chooseFiles(QWidget *owner, const QString &caption, const QString &dir, const QString &filter,
                        QFileDialog::FileMode mode, QFileDialog::AcceptMode accept)
{
    QFileDialog dialog(owner, caption, dir, filter);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    dialog.setProxyModel(new FileSizesInWords(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

class GuiBackend final : public Messages::Backend, public FileDialogs::Backend, public DesktopServices::Backend
{
public:
    QPointer<QWidget> parent;

    // The QPointer turns null when the parent widget is destroyed, so a stale parent is never
    // used.
    QWidget *owner() const { return parent ? parent.data() : QApplication::activeWindow(); }

    void show(Messages::Kind kind, const QString &text) override
    {
        // The table is indexed by int(kind), so it must hold one icon for each Kind value, in that
        // enum's order.
        static const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning, QMessageBox::Critical};
        QMessageBox box(icons[int(kind)], TfrmMain::applicationTitle(), text, QMessageBox::Ok, owner());
        // Messages carry data (names, server texts) that must not be read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    Messages::Answer ask(const Messages::Question &q) override
    {
        QMessageBox box(QMessageBox::Question,
                        q.caption.isEmpty() ? TfrmMain::applicationTitle() : q.caption, q.text,
                        QMessageBox::NoButton, owner());
        box.setTextFormat(Qt::PlainText);
        QAbstractButton *yes = box.addButton(q.yesText, QMessageBox::YesRole);
        QAbstractButton *no = box.addButton(q.noText, QMessageBox::NoRole);
        QAbstractButton *cancel = q.withCancel ? box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole) : nullptr;
        // The cast holds because addButton with a text and a role creates QPushButtons.
        box.setDefaultButton(static_cast<QPushButton *>(q.yesIsDefault ? yes : no));
        // Esc means Cancel when Cancel is offered, and No otherwise.
        box.setEscapeButton(cancel ? cancel : no);
        box.exec();
        if (box.clickedButton() == yes)
            return Messages::Answer::Yes;
        // Without a Cancel button, closing the box any other way counts as No.
        if (box.clickedButton() == no || !cancel)
            return Messages::Answer::No;
        return Messages::Answer::Cancel;
    }

    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        // value(0) gives an empty string when the dialog was cancelled.
        return chooseFiles(owner(), caption, dir, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen).value(0);
    }
    QStringList openFileNames(const QString &caption, const QString &dir, const QString &filter) override
    {
        return chooseFiles(owner(), caption, dir, filter, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
    }
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        return chooseFiles(owner(), caption, dir, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave).value(0);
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
    // Each busy=true pushes a wait cursor onto Qt's override stack and each busy=false pops one,
    // so the calls must come in pairs.
    TfrmUniversal::setBusyHook([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}
