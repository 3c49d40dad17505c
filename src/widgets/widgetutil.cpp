/*
 * Small helpers for form widgets: an editable combo box, captions placed in grid cells, conversion
 * between an editor's lines and text stored with CR LF, a length guard on multi-line editors,
 * completion that lets outside clicks through, and window sizing within the screen. memoText
 * builds on exactPlainText, and limitMemo measures every edit through memoText so that its limit
 * matches what is stored.
 */
#include "widgetutil.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

QComboBox *editableCombo(QWidget *parent, const QStringList &items, int minimumWidth)
{
    auto *c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setMinimumWidth(minimumWidth);
    return c;
}

void addLabeled(QGridLayout *grid, int row, int col, const QString &caption, QWidget *control)
{
    auto *l = new QLabel(caption, control->parentWidget());
    l->setBuddy(control);
    // Captions take the even grid columns and controls the odd one after them: pair 1 uses columns
    // 2 and 3.
    grid->addWidget(l, row, col * 2);
    grid->addWidget(control, row, col * 2 + 1);
}

QString exactPlainText(const QPlainTextEdit *edit)
{
    QStringList lines;
    // Read block by block so that each line's text is taken as it stands in the document.
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines.join(QLatin1Char('\n'));
}

QString memoText(const QPlainTextEdit *edit, bool trailingLineEnd)
{
    const QString text = exactPlainText(edit);
    // An empty editor stores an empty string, even with trailingLineEnd set.
    if (text.isEmpty())
        return {};
    // Example: lines "a" and "b" give "a\r\nb", and with trailingLineEnd "a\r\nb\r\n".
    QString out = QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (trailingLineEnd)
        out += QStringLiteral("\r\n");
    return out;
}

void setMemoText(QPlainTextEdit *edit, QString text)
{
    // Only CR LF pairs become line breaks; a lone CR stays in the text.
    edit->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void limitMemo(QPlainTextEdit *edit, int limit, MemoLimit unit, bool trailingLineEnd)
{
    // Measures what memoText would store, so each line break counts as two, plus the trailing CR
    // LF when asked; e.g. lines "ab" and "c" take 5 characters.
    const auto fits = [=] {
        const QString stored = memoText(edit, trailingLineEnd);
        return (unit == MemoLimit::Characters ? stored.size() : stored.toUtf8().size()) <= limit;
    };
    // Shared by the copies of the lambda; holds the last text that fitted, starting with the text
    // at the time of the call.
    auto lastGood = std::make_shared<QString>(exactPlainText(edit));
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [=] {
        if (fits()) {
            *lastGood = exactPlainText(edit);
            return;
        }
        // An edit that does not fit is undone whole: the last fitting text comes back, and the
        // cursor returns to its old position, clipped to that text's length.
        const int position = edit->textCursor().position();
        // Blocks textChanged so that restoring the text does not run this check again.
        const QSignalBlocker block(edit);
        edit->setPlainText(*lastGood);
        QTextCursor c = edit->textCursor();
        c.setPosition(std::min<int>(position, int(lastGood->size())));
        edit->setTextCursor(c);
        QApplication::beep();
    });
}

namespace {

// Installed on a completer's popup after the completer's own filter, so it sees a press first.
class ClickThrough final : public QObject
{
public:
    // Parented to the popup, so it is deleted with it.
    explicit ClickThrough(QWidget *popup) : QObject(popup), m_popup(popup) {}

    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only presses are handled; every other event goes on to the completer's filter and the
        // popup.
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        const auto *press = static_cast<QMouseEvent *>(event);
        const QPointF global = press->globalPosition();
        // A press inside the popup is left to the popup, which chooses a suggestion.
        if (m_popup->rect().contains(m_popup->mapFromGlobal(global).toPoint()))
            return false;
        m_popup->hide();
        // The desktop's release of this press is dropped once a popup closed on it, so the
        // widget under the pointer gets the whole click.
        if (QWidget *target = QApplication::widgetAt(global.toPoint())) {
            const QPointF local = target->mapFromGlobal(global);
            // The press and the release are sent straight to the widget under the pointer, in its
            // own coordinates; the release carries no held buttons.
            QMouseEvent down(QEvent::MouseButtonPress, local, global, press->button(), press->buttons(), press->modifiers());
            QApplication::sendEvent(target, &down);
            QMouseEvent up(QEvent::MouseButtonRelease, local, global, press->button(), Qt::NoButton, press->modifiers());
            QApplication::sendEvent(target, &up);
        }
        // Consumed so that the completer's filter does not handle the press as well.
        return true;
    }

private:
    QWidget *m_popup;
};

} // namespace

QCompleter *addCompletion(QLineEdit *edit, QAbstractItemModel *model)
{
    auto *completer = new QCompleter(model, edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    edit->setCompleter(completer);
    QAbstractItemView *popup = completer->popup();
    // Installed after setCompleter, so it is the last filter installed on the popup and runs
    // first.
    popup->installEventFilter(new ClickThrough(popup));
    return completer;
}

void fitToScreen(QWidget *window, QSize wanted)
{
    // A window with a parent is measured on the screen of that parent's window, otherwise on its
    // own screen, and on the primary screen when neither has one.
    const QWidget *over = window->parentWidget() ? window->parentWidget()->window() : window;
    QScreen *screen = over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The title bar and borders the desktop adds.
        const QSize room = screen->availableGeometry().size() - QSize(16, 48);
        // Each dimension is clipped on its own: with 1280×800 available the room is 1264×752, so a
        // wanted 1400×700 becomes 1264×700.
        wanted = wanted.boundedTo(room);
    }
    window->resize(wanted);
}
