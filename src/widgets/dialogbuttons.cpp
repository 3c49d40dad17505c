/*
 * Recognises dialog buttons by their visible text, ignoring ampersands, surrounding spaces and
 * case. It uses that match to give buttons a role glyph and to choose the default button.
 * acceptsDialog feeds both glyphForButtonText and makeAcceptDefault. addOkCancelButtons builds the
 * usual OK and cancel pair, wires them to accept and reject, and places them through buttonBox.
 */
#include "dialogbuttons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace {

QString plain(const QString &text)
{
    // Removing every '&' drops the mnemonic markers, so "&OK " and "ok" compare equal after
    // trimming and lowering.
    QString out = text;
    out.remove(QLatin1Char('&'));
    return out.trimmed().toLower();
}

} // namespace

bool acceptsDialog(const QString &text)
{
    const QString t = plain(text);
    // Latin "ok" and Cyrillic "ок" are both typed in the windows.
    return t == QLatin1String("ok") || t == QStringLiteral("ок") || t == QStringLiteral("да")
        || t == QStringLiteral("применить");
}

std::optional<Glyph> glyphForButtonText(const QString &text)
{
    if (acceptsDialog(text))
        return Glyph::Ok;
    const QString t = plain(text);
    if (t == QStringLiteral("отмена") || t == QStringLiteral("нет") || t == QStringLiteral("закрыть")
        || t == QStringLiteral("отменить"))
        return Glyph::Cancel;
    if (t.startsWith(QStringLiteral("сохранить")))
        return Glyph::Save;
    if (t == QStringLiteral("открыть"))
        return Glyph::Open;
    return std::nullopt;
}

void setButtonGlyph(QPushButton *button)
{
    // A button that already has an icon keeps it, and buttons whose window is not a dialog get
    // none.
    if (!button->icon().isNull() || !qobject_cast<QDialog *>(button->window()))
        return;
    if (const std::optional<Glyph> glyph = glyphForButtonText(button->text()))
        button->setIcon(glyphIcon(*glyph));
}

void makeAcceptDefault(QDialog *dialog)
{
    const QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    // If any button is already default, nothing changes, so a default the dialog chose is never
    // overridden.
    if (std::any_of(buttons.begin(), buttons.end(), [](QPushButton *b) { return b->isDefault(); }))
        return;
    for (QPushButton *b : buttons) {
        // Hidden buttons are skipped. The first visible accepting button in findChildren order
        // becomes the default.
        if (b->isVisibleTo(dialog) && acceptsDialog(b->text())) {
            b->setDefault(true);
            return;
        }
    }
}

QDialogButtonBox *buttonBox(QWidget *parent,
                            const QList<std::pair<QAbstractButton *, QDialogButtonBox::ButtonRole>> &buttons)
{
    auto *box = new QDialogButtonBox(parent);
    for (const auto &[button, role] : buttons)
        box->addButton(button, role);
    return box;
}

DialogButtons addOkCancelButtons(QDialog *dialog, QBoxLayout *layout, const OkCancel &how)
{
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    auto *ok = new QPushButton(how.okText, dialog);
    if (how.cancelIsDefault) {
        cancel->setDefault(true);
        // Turning off auto-default keeps OK from becoming the default when it takes focus, so
        // Enter stays on cancel.
        ok->setAutoDefault(false);
    } else {
        ok->setDefault(true);
    }
    QList<std::pair<QAbstractButton *, QDialogButtonBox::ButtonRole>> buttons = {
        {ok, QDialogButtonBox::AcceptRole}, {cancel, QDialogButtonBox::RejectRole}};
    buttons += how.more;
    layout->addWidget(buttonBox(dialog, buttons));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    if (how.okAccepts)
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return {ok, cancel};
}
