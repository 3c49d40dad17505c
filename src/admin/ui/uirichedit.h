#pragma once

#include "commandset.h"

#include <QTextCursor>
#include <QWidget>

class QAction;
class QComboBox;
class QFontComboBox;
class QTextCharFormat;
class QTextDocument;
class QTextEdit;
class QToolBar;

// A rich-text editor with its format bar: font, size, bold, italic, underline, colour,
// alignment and lists, each also on a key (Ctrl+B, Ctrl+I, Ctrl+U, Ctrl+L/E/R/J). The bar shows
// the format at the cursor.
class RichTextEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RichTextEditor)

public:
    explicit RichTextEditor(QWidget *parent = nullptr);

    QAction *actBold = nullptr, *actItalic = nullptr, *actUnderline = nullptr, *actColor = nullptr;
    QAction *actAlignLeft = nullptr, *actAlignCenter = nullptr, *actAlignRight = nullptr, *actAlignJustify = nullptr;
    QAction *actBullets = nullptr, *actNumbers = nullptr;

    // The text edited.
    QTextDocument *document() const;
    // Moves the text cursor, as the editor's keys would.
    void moveCursor(QTextCursor::MoveOperation operation);
    // Editing on or off; the bar follows.
    void setReadOnly(bool readOnly);
    // Applies a format to the selection, or to the word at the cursor.
    void mergeFormat(const QTextCharFormat &format);
    // Makes the current paragraphs items of a list of that style, or plain paragraphs again.
    void toggleList(int style);

private:
    void showFormat();
    void chooseColor();

    QTextEdit *edit = nullptr;
    QToolBar *formatBar = nullptr;
    QFontComboBox *comboFont = nullptr;
    QComboBox *comboSize = nullptr;

    CommandSet m_commands;
};
