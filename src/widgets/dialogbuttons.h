#pragma once

#include "icons.h"

#include <QString>

#include <optional>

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
