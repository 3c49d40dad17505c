/*
 * Builds a rich-text editor: a QTextEdit under a tool bar whose font and size boxes and checkable
 * actions merge character formats into the text, set paragraph alignment or switch lists. Each
 * format action is registered in m_commands with an enabled condition tied to the editor's
 * read-only state, and setReadOnly disables the bar and re-evaluates those commands. The editor's
 * format and cursor signals call showFormat, which copies the format at the cursor back into the
 * boxes, check states and colour icon. All icons are painted in code.
 */
#include "uirichedit.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A letter as the icon of a format command, drawn so that the bar needs no image files.
QIcon letterIcon(const QString &letter, const QFont &font)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(font);
    p.drawText(pm.rect(), Qt::AlignCenter, letter);
    return QIcon(pm);
}

// Lines of text in an alignment, or a list's markers.
QIcon linesIcon(Qt::Alignment align, int list = 0)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 2));
    // Alternating widths make the four lines look like ragged text; justified text uses the full
    // 18 for every line.
    const int widths[] = {18, 12, 18, 14};
    for (int i = 0; i < 4; ++i) {
        const int y = 5 + i * 4;
        int w = align == Qt::AlignJustify ? 18 : widths[i];
        int x = 3;
        // A list icon shortens every line to 12 and starts it at x=9, leaving x 0-8 for the
        // marker: a dot for list 1, otherwise the numbers 1-4 in an 8x6 box centred on each line.
        if (list) {
            w = 12;
            x = 9;
            if (list == 1)
                p.drawPoint(4, y);
            else
                p.drawText(QRect(0, y - 3, 8, 6), Qt::AlignCenter, QString::number(i + 1));
        } else if (align == Qt::AlignHCenter) {
            x = 3 + (18 - w) / 2;
        } else if (align == Qt::AlignRight) {
            // Right-aligned lines all end at x=21; width 14 gives x=7.
            x = 21 - w;
        }
        p.drawLine(x, y, x + w, y);
    }
    return QIcon(pm);
}

// A bold "A" in the upper 18 pixels over an 18x4 bar of the colour, so the icon can show the
// colour at the cursor.
QIcon colorIcon(const QColor &c)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f;
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 24, 18), Qt::AlignCenter, QStringLiteral("A"));
    p.fillRect(QRect(3, 18, 18, 4), c);
    return QIcon(pm);
}

} // namespace

RichTextEditor::RichTextEditor(QWidget *parent) : QWidget(parent)
{
    edit = new QTextEdit(this);
    edit->setObjectName(QStringLiteral("edit"));
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // False lets Tab insert a tab character instead of moving focus away from the text.
    edit->setTabChangesFocus(false);
    formatBar = new QToolBar(this);
    formatBar->setIconSize(QSize(20, 20));

    comboFont = new QFontComboBox(formatBar);
    comboFont->setToolTip(QStringLiteral("Шрифт"));
    comboSize = new QComboBox(formatBar);
    // Editable so any size can be typed, not just the standard ones; the typed text is checked
    // when activated.
    comboSize->setEditable(true);
    comboSize->setToolTip(QStringLiteral("Размер"));
    for (int size : QFontDatabase::standardSizes())
        comboSize->addItem(QString::number(size));
    comboSize->setMinimumContentsLength(3);
    formatBar->addWidget(comboFont);
    formatBar->addWidget(comboSize);
    formatBar->addSeparator();

    // Formatting changes the text: not in a text that is only read.
    const auto editable = [this] { return !edit->isReadOnly(); };
    // Registers a command open to any right and puts it on the bar in the order of the calls
    // below.
    const auto action = [this, editable](const QString &text, const QIcon &icon, const QKeySequence &key, bool checkable,
                                         std::function<void()> run) {
        QAction *a = m_commands.add(this, {.caption = text, .shortcut = key, .right = Right::Any, .enabled = editable,
                                           .run = std::move(run), .icon = icon, .checkable = checkable});
        formatBar->addAction(a);
        return a;
    };
    const auto align = [this](Qt::Alignment alignment) {
        return [this, alignment] {
            // AlignAbsolute keeps left meaning the left edge even in right-to-left text.
            edit->setAlignment(alignment == Qt::AlignLeft ? Qt::Alignment(Qt::AlignLeft | Qt::AlignAbsolute) : alignment);
            // Focus goes back to the text so typing continues after a click on the bar.
            edit->setFocus();
        };
    };
    QFont bold;
    bold.setBold(true);
    QFont italic;
    italic.setItalic(true);
    QFont underline;
    underline.setUnderline(true);
    actBold = action(QStringLiteral("Полужирный"), letterIcon(QStringLiteral("Ж"), bold), QKeySequence::Bold, true, [this] {
        QTextCharFormat f;
        // The action's check state decides the weight: checked gives Bold, unchecked gives Normal.
        f.setFontWeight(actBold->isChecked() ? QFont::Bold : QFont::Normal);
        mergeFormat(f);
    });
    actItalic = action(QStringLiteral("Курсив"), letterIcon(QStringLiteral("К"), italic), QKeySequence::Italic, true, [this] {
        QTextCharFormat f;
        f.setFontItalic(actItalic->isChecked());
        mergeFormat(f);
    });
    actUnderline = action(QStringLiteral("Подчеркнутый"), letterIcon(QStringLiteral("Ч"), underline),
                          QKeySequence::Underline, true, [this] {
                              QTextCharFormat f;
                              f.setFontUnderline(actUnderline->isChecked());
                              mergeFormat(f);
                          });
    actColor = action(QStringLiteral("Цвет текста"), colorIcon(Qt::black), {}, false, [this] { chooseColor(); });
    formatBar->addSeparator();
    actAlignLeft = action(QStringLiteral("По левому краю"), linesIcon(Qt::AlignLeft), QKeySequence(QStringLiteral("Ctrl+L")),
                          true, align(Qt::AlignLeft));
    actAlignCenter = action(QStringLiteral("По центру"), linesIcon(Qt::AlignHCenter), QKeySequence(QStringLiteral("Ctrl+E")),
                            true, align(Qt::AlignHCenter));
    actAlignRight = action(QStringLiteral("По правому краю"), linesIcon(Qt::AlignRight),
                           QKeySequence(QStringLiteral("Ctrl+R")), true, align(Qt::AlignRight));
    actAlignJustify = action(QStringLiteral("По ширине"), linesIcon(Qt::AlignJustify),
                             QKeySequence(QStringLiteral("Ctrl+J")), true, align(Qt::AlignJustify));
    // A QActionGroup is exclusive by default, so exactly one alignment stays checked.
    auto *alignments = new QActionGroup(this);
    for (QAction *a : {actAlignLeft, actAlignCenter, actAlignRight, actAlignJustify})
        alignments->addAction(a);
    formatBar->addSeparator();
    actBullets = action(QStringLiteral("Маркированный список"), linesIcon(Qt::AlignLeft, 1), {}, true,
                        [this] { toggleList(QTextListFormat::ListDisc); });
    actNumbers = action(QStringLiteral("Нумерованный список"), linesIcon(Qt::AlignLeft, 2), {}, true,
                        [this] { toggleList(QTextListFormat::ListDecimal); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(formatBar);
    // Stretch 1 gives all extra height to the text, none to the bar.
    layout->addWidget(edit, 1);

    connect(comboFont, &QFontComboBox::textActivated, this, [this](const QString &family) {
        QTextCharFormat f;
        f.setFontFamilies({family});
        mergeFormat(f);
    });
    connect(comboSize, &QComboBox::textActivated, this, [this](const QString &text) {
        bool ok = false;
        const double size = text.toDouble(&ok);
        // Text that is not a number, or a size of zero or less or above 400, is ignored; "12.5"
        // applies 12.5 pt, "abc" changes nothing.
        if (!ok || size <= 0 || size > 400)
            return;
        QTextCharFormat f;
        f.setFontPointSize(size);
        mergeFormat(f);
    });
    // Both signals are needed: a format can change without the cursor moving, and the cursor can
    // move to text with the same format.
    connect(edit, &QTextEdit::currentCharFormatChanged, this, &RichTextEditor::showFormat);
    connect(edit, &QTextEdit::cursorPositionChanged, this, &RichTextEditor::showFormat);
    // Sets the bar to the empty document's format before anything is typed.
    showFormat();
}

QTextDocument *RichTextEditor::document() const
{
    return edit->document();
}

void RichTextEditor::moveCursor(QTextCursor::MoveOperation operation)
{
    edit->moveCursor(operation);
}

void RichTextEditor::setReadOnly(bool readOnly)
{
    edit->setReadOnly(readOnly);
    formatBar->setEnabled(!readOnly);
    // Re-evaluates the commands' enabled conditions now that read-only has changed.
    m_commands.update();
}

void RichTextEditor::mergeFormat(const QTextCharFormat &format)
{
    QTextCursor cursor = edit->textCursor();
    // The cursor is a copy, so selecting the word here formats it without changing the visible
    // selection.
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    // Also sets the format at the cursor, so text typed next takes it too.
    edit->mergeCurrentCharFormat(format);
    edit->setFocus();
}

void RichTextEditor::toggleList(int style)
{
    QTextCursor cursor = edit->textCursor();
    QTextList *list = cursor.currentList();
    // One edit block makes the whole change a single undo step.
    cursor.beginEditBlock();
    // Pressing the checked style again takes every paragraph from the one holding the selection
    // start to the last one starting at or before the selection end out of its list, resetting its
    // indent to 0.
    if (list && list->format().style() == QTextListFormat::Style(style)) {
        // Off: the paragraphs leave the list.
        const int end = cursor.selectionEnd();
        for (QTextBlock b = edit->document()->findBlock(cursor.selectionStart()); b.isValid() && b.position() <= end;
             b = b.next()) {
            if (QTextList *l = b.textList()) {
                l->remove(b);
                QTextCursor c(b);
                QTextBlockFormat f = b.blockFormat();
                f.setIndent(0);
                c.setBlockFormat(f);
            }
        }
    } else if (list) {
        // A list of another style is restyled as a whole, including items outside the selection.
        QTextListFormat f = list->format();
        f.setStyle(QTextListFormat::Style(style));
        list->setFormat(f);
    } else {
        QTextListFormat f;
        f.setStyle(QTextListFormat::Style(style));
        // A new list gets indent 1 so its markers stand inside the margin.
        f.setIndent(1);
        cursor.createList(f);
    }
    cursor.endEditBlock();
    // A list change need not move the cursor or change the character format, so the signals alone
    // may not update the list buttons.
    showFormat();
    edit->setFocus();
}

void RichTextEditor::chooseColor()
{
    const QColor c = QColorDialog::getColor(edit->textColor(), this, QStringLiteral("Цвет текста"));
    // The dialog returns an invalid colour when cancelled, and then nothing changes.
    if (!c.isValid())
        return;
    QTextCharFormat f;
    f.setForeground(c);
    mergeFormat(f);
    actColor->setIcon(colorIcon(c));
}

void RichTextEditor::showFormat()
{
    const QTextCharFormat f = edit->currentCharFormat();
    // Any weight from DemiBold up counts as bold: 600 checks the button, Medium 500 does not.
    actBold->setChecked(f.fontWeight() >= QFont::DemiBold);
    actItalic->setChecked(f.fontItalic());
    actUnderline->setChecked(f.fontUnderline());
    // The families are empty when the format sets no font; the document's default font is shown
    // then.
    const QStringList families = f.fontFamilies().toStringList();
    const QFont font = edit->document()->defaultFont();
    {
        // Keeps the font box's change signals silent while it only follows the cursor.
        const QSignalBlocker block(comboFont);
        comboFont->setCurrentFont(QFont(families.isEmpty() ? font.family() : families.first()));
    }
    // A point size of 0 means the format sets none, so the default font's size is shown.
    const double size = f.fontPointSize() > 0 ? f.fontPointSize() : font.pointSizeF();
    comboSize->setEditText(QString::number(size));
    // Text with no foreground of its own is shown as black.
    actColor->setIcon(colorIcon(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor(Qt::black)));
    const Qt::Alignment a = edit->alignment() & Qt::AlignHorizontal_Mask;
    ((a & Qt::AlignJustify) == Qt::AlignJustify ? actAlignJustify
     : (a & Qt::AlignHCenter)                   ? actAlignCenter
     : (a & Qt::AlignRight)                     ? actAlignRight
                                                : actAlignLeft)
        ->setChecked(true);
    const QTextList *list = edit->textCursor().currentList();
    // Any list style other than decimal counts as bullets, e.g. circle or square; outside a list
    // both buttons are unchecked.
    actBullets->setChecked(list && list->format().style() != QTextListFormat::ListDecimal);
    actNumbers->setChecked(list && list->format().style() == QTextListFormat::ListDecimal);
}
