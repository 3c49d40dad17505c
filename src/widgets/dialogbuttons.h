#pragma once

#include "icons.h"

#include <QDialogButtonBox>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class QBoxLayout;
class QDialog;
class QPushButton;

// The dialogs' own buttons ("OK", "Отмена", "Сохранить", …) get the icon set's glyph of their
// role, like the standard buttons of a button box, and Enter accepts: a dialog whose buttons were
// made in the order "Отмена", "OK" would otherwise make the first one its default.
std::optional<Glyph> glyphForButtonText(const QString &text);
bool acceptsDialog(const QString &text);

// The glyph of the button's role, when it has no icon; run by the program's style for every push
// button in a dialog.
void setButtonGlyph(QPushButton *button);
// The accepting button becomes the dialog's default, unless the dialog named one.
void makeAcceptDefault(QDialog *dialog);

// A dialog's buttons in the platform's order: a button box holding each with its role. The
// buttons keep the connections the dialog gave them.
QDialogButtonBox *buttonBox(QWidget *parent,
                            const QList<std::pair<QAbstractButton *, QDialogButtonBox::ButtonRole>> &buttons);

struct OkCancel
{
    QString okText = QStringLiteral("OK");
    // False when the dialog connects OK to its own check before it closes.
    bool okAccepts = true;
    // Enter presses "Отмена" where the dialog's fields take Enter and a slip must store nothing.
    bool cancelIsDefault = false;
    // Further buttons of the row.
    QList<std::pair<QAbstractButton *, QDialogButtonBox::ButtonRole>> more;
};
struct DialogButtons
{
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};
// "Отмена" and the default OK at the foot of a dialog: Отмена rejects, OK accepts.
DialogButtons addOkCancelButtons(QDialog *dialog, QBoxLayout *layout, const OkCancel &how = {});
