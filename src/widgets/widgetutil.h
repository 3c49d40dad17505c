#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QComboBox;
class QCompleter;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// An editable drop-down whose typed text is not added to its list.
QComboBox *editableCombo(QWidget *parent, const QStringList &items = {}, int minimumWidth = 150);
// A caption with its control in a filter grid: pair `col` of row `row`, the caption as buddy.
void addLabeled(QGridLayout *grid, int row, int col, const QString &caption, QWidget *control);

// The text of a multi-line field exactly as typed, lines separated by "\n". toPlainText() would
// turn no-break spaces into blanks.
QString exactPlainText(const QPlainTextEdit *edit);

// Multi-line texts are stored with Windows line ends, as the other programs on the database write
// them: lines joined by CR LF, or each line followed by CR LF (trailingLineEnd).
QString memoText(const QPlainTextEdit *edit, bool trailingLineEnd = false);
void setMemoText(QPlainTextEdit *edit, QString text);

// Refuses an edit after which the stored text (memoText) would not fit its column: limit counts
// characters, or UTF-8 bytes for TEXT columns.
enum class MemoLimit { Characters, Utf8Bytes };
void limitMemo(QPlainTextEdit *edit, int limit, MemoLimit unit, bool trailingLineEnd = false);

// Completion from a list model for a line edit. A click outside the open suggestions closes them
// and still reaches what was clicked (QCompleter swallows it).
QCompleter *addCompletion(QLineEdit *edit, QAbstractItemModel *model);

// Resizes a window about to be shown to the size it wants, but no larger than the screen it
// shows on leaves room for (its frame and the desktop's panels).
void fitToScreen(QWidget *window, QSize wanted);
