#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QMenu;
class QMenuBar;
class QWidget;

// Keyboard use in every window without writing it into each one: a mnemonic ("&") on every menu
// command, button, check box, tab and captioned field that lacks one, chosen so that no two in a
// menu or a window clash; and Enter in a dialog presses its accepting button.

// The text with a mnemonic on a letter not in `used` (which it then joins); a text that has one
// keeps it. The first letter of a word is preferred. A text with no free letter stays as it is.
QString withMnemonic(const QString &text, QSet<QChar> &used);

void assignMnemonics(QMenuBar *bar);
void assignMnemonics(QMenu *menu);
// The buttons, check boxes, tabs and captions of the fields of a window or dialog; letters in
// `taken` are left alone (a child window's are those of the main window's menu bar, which Alt
// and the letter would open instead).
void assignMnemonics(QWidget *window, const QSet<QChar> &taken = {});

// A part built into a window after the window was first shown (a tab's page made when first
// brought forward) gets letters no widget shown with it uses, and its place in the tab order.
void extendKeyboard(QWidget *part);

// Tab goes through the fields of a window as they are laid out: row by row, left to right, a
// group or a pane as a whole. Windows made their fields in another order than they show them (a
// list window's grid before its filters).
void orderTabsByLayout(QWidget *window);

// Watches the program's windows: each dialog and child window gets its mnemonics and its tab
// order when first shown, a dialog also its default button. One per application.
class KeyboardHelper final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyboardHelper)

public:
    explicit KeyboardHelper(QObject *parent = nullptr);
    ~KeyboardHelper() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
};
