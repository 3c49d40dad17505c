/*
 * Checks one captured gallery window for layout and language faults and returns them as lines of
 * text. GalleryWords::load must run first: it gathers the Latin words of the sources' string
 * literals, the demo SQL, the currency codes and an allow list. After that, english() reports the
 * words of a text that are neither allowed nor data-only. checkShot builds a Checker whose run()
 * walks the window in a fixed order: its size against the screen or MDI area, its title, a
 * dialog's starting focus, then every shown widget's texts and measured widths, then the menus of
 * the window and of the main window. Each check appends its faults to one shared list, in the
 * order the checks run.
 */
#include "gallerychecks.h"

#include "currencystore.h"
#include "dialogbuttons.h"
#include "valuelabel.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// Counted in titles: a title that holds it more than once is reported as naming the program twice.
const QString ProgramName = QStringLiteral("Сольвера");

// Compiled once on first use and shared by word extraction and by the data and name sets. A word
// starts with a Latin letter, goes on with letters and digits, and may join such parts with
// hyphens, so "e-mail" is one word and "2x" yields only "x".
const QRegularExpression &latinWord()
{
    static const QRegularExpression re(QStringLiteral("[A-Za-z][A-Za-z0-9]*(?:-[A-Za-z][A-Za-z0-9]*)*"));
    return re;
}

QStringList latinWords(QString text)
{
    // Addresses and file names are data whatever letters they use.
    static const QRegularExpression skip(
        QStringLiteral("\\S+@\\S+|\\w+://\\S+|[\\w.*-]+\\.[A-Za-z][A-Za-z0-9]{1,4}\\b|%\\d"),
        QRegularExpression::UseUnicodePropertiesOption);
    // A space rather than removal keeps the words on either side of a skipped span apart.
    text.replace(skip, QStringLiteral(" "));
    QStringList out;
    for (auto it = latinWord().globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        // Single-letter matches are never collected or reported.
        if (w.size() > 1)
            out << w;
    }
    return out;
}

// The string literals of a C++ source, comments left out.
QStringList literals(const QString &code)
{
    QStringList out;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = code.at(i);
        // At a line comment, i jumps to its newline and the loop's ++i steps past it; without a
        // newline the rest of the text is comment.
        if (c == QLatin1Char('/') && i + 1 < n && code.at(i + 1) == QLatin1Char('/')) {
            i = code.indexOf(QLatin1Char('\n'), i);
            if (i < 0)
                break;
        } else if (c == QLatin1Char('/') && i + 1 < n && code.at(i + 1) == QLatin1Char('*')) {
            // The '*' of the closing pair is at i, and this ++i plus the loop's ++i move past its
            // '/'; an unclosed block ends the scan.
            i = code.indexOf(QStringLiteral("*/"), i + 2);
            if (i < 0)
                break;
            ++i;
        } else if (c == QLatin1Char('\'')) {
            // A character literal; an apostrophe between digits separates them.
            if (i > 0 && code.at(i - 1).isLetterOrNumber())
                continue;
            // Skips to the closing quote; a backslash also skips the character after it, so '\''
            // closes where it should.
            for (++i; i < n && code.at(i) != QLatin1Char('\''); ++i)
                if (code.at(i) == QLatin1Char('\\'))
                    ++i;
        } else if (c == QLatin1Char('"')) {
            // A raw string: the text between the quote and '(' is the delimiter, and the literal
            // ends only at ')' plus that delimiter plus a quote. For R"x(a)b)x" the delimiter is x
            // and the content is a)b.
            if (i > 0 && code.at(i - 1) == QLatin1Char('R')) {
                const qsizetype open = code.indexOf(QLatin1Char('('), i);
                const QString delimiter = QLatin1Char(')') + code.mid(i + 1, open - i - 1) + QLatin1Char('"');
                const qsizetype close = code.indexOf(delimiter, open);
                if (open < 0 || close < 0)
                    break;
                out << code.mid(open + 1, close - open - 1);
                // Leaves i on the final quote so the loop's ++i resumes just after the literal.
                i = close + delimiter.size() - 1;
                continue;
            }
            QString s;
            for (++i; i < n && code.at(i) != QLatin1Char('"'); ++i) {
                // An escape adds the escaped character itself, so an escaped quote does not end
                // the literal and a doubled backslash adds one.
                if (code.at(i) == QLatin1Char('\\') && i + 1 < n) {
                    ++i;
                    s += code.at(i) == QLatin1Char('n') ? QLatin1Char(' ') : code.at(i);
                } else {
                    s += code.at(i);
                }
            }
            out << s;
        }
    }
    return out;
}

// Strips Qt's '&' mnemonic markers but keeps a doubled "&&" as one literal '&'; the \x01
// placeholder shields the pairs while single ampersands are removed. "&Save && close" becomes
// "Save & close".
QString withoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Names a widget in fault lines: its class name, then its object name if it has one, then the
// given text in « », e.g. QPushButton okButton «OK».
QString describe(const QWidget *w, const QString &text = {})
{
    QString out = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        out += QLatin1Char(' ') + w->objectName();
    if (!text.isEmpty())
        out += QStringLiteral(" «%1»").arg(text);
    return out;
}

// A multi-line text needs only the width of its widest line.
int textWidth(const QFontMetrics &fm, const QString &text)
{
    int width = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

// Qt's own dialogs are not ours to lay out; their words still count.
bool insideQtDialog(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<const QFileDialog *>(p) || qobject_cast<const QColorDialog *>(p))
            return true;
    return false;
}

// Widgets whose texts are names, not words: the desktop's font families, the names of the
// template language a template's expressions use as typed.
bool namesOnly(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<const QFontComboBox *>(p) || p->inherits("DataTree"))
            return true;
    return false;
}

// A widget counts only if it would be visible within the window, is visible now and has a nonzero
// area, so collapsed or hidden widgets go unchecked.
bool shown(const QWidget *w, const QWidget *window)
{
    return w->isVisibleTo(window) && w->isVisible() && w->width() > 0 && w->height() > 0;
}

// Gathers the faults of one shot. It holds references to the shot and the word set, so it must not
// outlive them, and every check appends to m_faults through fault().
class Checker
{
public:
    Checker(const GalleryShot &shot, const GalleryWords &words) : m_shot(shot), m_words(words) {}

    QStringList run();

private:
    const GalleryShot &m_shot;
    const GalleryWords &m_words;
    QStringList m_faults;

    void fault(const QString &text) { m_faults << text; }
    // Puts all the words of text that GalleryWords::english rejects into one fault line, with
    // where naming the place; nothing is added when every word passes.
    void english(const QString &where, const QString &text)
    {
        const QStringList found = m_words.english(text);
        if (!found.isEmpty())
            fault(QStringLiteral("English %1 in %2").arg(found.join(QStringLiteral(", ")), where));
    }
    // needed and available are pixel sizes the caller has already worked out.
    void clipped(const QWidget *w, const QString &text, int needed, int available)
    {
        fault(QStringLiteral("cut: %1 needs %2 px, has %3").arg(describe(w, text)).arg(needed).arg(available));
    }

    void size(QWidget *window);
    void title(QWidget *window);
    void focus(QWidget *window);
    void widgets(QWidget *window);
    void actions(const QList<QAction *> &actions, const QString &where);
    void label(QLabel *l);
    void button(QAbstractButton *b);
    void tabs(QTabBar *bar);
    void header(QHeaderView *h);
    void view(QAbstractItemView *v);
    void combo(QComboBox *c);
};

// A null window yields a single fault. Otherwise the checks run in order: size and title, focus
// for dialogs only, all widgets, a popup menu's own actions, and finally the main window's menus
// and title when the shot's picture is a different main window.
QStringList Checker::run()
{
    QWidget *window = m_shot.window;
    if (!window) {
        fault(QStringLiteral("the window closed before it was looked at"));
        return m_faults;
    }
    size(window);
    title(window);
    if (m_shot.dialog)
        focus(window);
    widgets(window);
    if (auto *menu = qobject_cast<QMenu *>(window))
        actions(menu->actions(), QStringLiteral("menu"));
    // A child window shows in the main window: its menus stand in the main menu bar.
    if (auto *main = qobject_cast<QMainWindow *>(m_shot.picture.data()); main && main != window) {
        if (QMenuBar *bar = main->menuBar()) {
            for (QAction *a : bar->actions())
                if (a->menu())
                    actions(a->menu()->actions(), QStringLiteral("menu «%1»").arg(withoutMnemonic(a->text())));
            // Qt shows the menu bar's extension button, named qt_menubar_ext_button, only when not
            // all the menus fit.
            if (auto *ext = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button")); ext && ext->isVisible())
                fault(QStringLiteral("the main menu bar overflows into »"));
        }
        // title() checks only the child window's own title, so the main window's shown title is
        // checked here with the same English and doubled-name rules.
        english(QStringLiteral("the main window's title"), shownTitle(main));
        if (shownTitle(main).count(ProgramName) > 1)
            fault(QStringLiteral("the main window's title names the program twice: %1").arg(shownTitle(main)));
    }
    return m_faults;
}

// An MDI child is measured against its area's viewport: a maximised one must equal it exactly, and
// any other must lie wholly inside it. A child without an area, and any widget that is not a
// window, is not checked. A top-level window's frame must fit its screen's available geometry; for
// example, a 1300×800 frame on a 1280×984 area fails on width.
void Checker::size(QWidget *window)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window)) {
        if (!sub->mdiArea())
            return;
        const QRect area = sub->mdiArea()->viewport()->rect();
        if (sub->isMaximized()) {
            if (sub->geometry() != area)
                fault(QStringLiteral("the maximised window (%1×%2) does not fill the work area (%3×%4)")
                          .arg(sub->width())
                          .arg(sub->height())
                          .arg(area.width())
                          .arg(area.height()));
            return;
        }
        if (!area.contains(sub->geometry()))
            fault(QStringLiteral("the window (%1×%2 at %3,%4) does not fit the work area (%5×%6)")
                      .arg(sub->width())
                      .arg(sub->height())
                      .arg(sub->x())
                      .arg(sub->y())
                      .arg(area.width())
                      .arg(area.height()));
        return;
    }
    if (!window->isWindow())
        return;
    const QSize screen = window->screen()->availableGeometry().size();
    const QSize frame = window->frameGeometry().size();
    if (frame.width() > screen.width() || frame.height() > screen.height())
        fault(QStringLiteral("the window (%1×%2) is larger than the screen (%3×%4)")
                  .arg(frame.width())
                  .arg(frame.height())
                  .arg(screen.width())
                  .arg(screen.height()));
}

// Popup menus are skipped. MDI children use their own window title, other windows shownTitle. The
// title must not be blank, must not start with whitespace or a separator, must name the program at
// most once and must hold no English.
void Checker::title(QWidget *window)
{
    if (qobject_cast<QMenu *>(window))
        return;
    const QString t = qobject_cast<QMdiSubWindow *>(window) ? window->windowTitle() : shownTitle(window);
    static const QRegularExpression separatorFirst(QStringLiteral("^[\\s/\\\\|:;,.·—–-]"));
    if (t.trimmed().isEmpty())
        fault(QStringLiteral("no title"));
    else if (separatorFirst.match(t).hasMatch())
        fault(QStringLiteral("the title starts with a separator: «%1»").arg(t));
    if (t.count(ProgramName) > 1)
        fault(QStringLiteral("the title names the program twice: «%1»").arg(t));
    english(QStringLiteral("the title"), t);
    // A title bar holds the icon and three buttons beside the title.
    const int buttons = 100;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window)) {
        if (sub->isMaximized())
            return;
        const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
        if (fm.horizontalAdvance(t) + buttons > sub->width())
            clipped(window, t, fm.horizontalAdvance(t) + buttons, sub->width());
    } else if (window->isWindow() && m_shot.dialog) {
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        if (fm.horizontalAdvance(t) + buttons > window->frameGeometry().width())
            clipped(window, t, fm.horizontalAdvance(t) + buttons, window->frameGeometry().width());
    }
}

// Editable line and text editors, combo boxes, spin boxes, item views and the colour dialog's grid
// count as inputs. Read-only editors do not.
bool isInput(const QWidget *w)
{
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return !e->isReadOnly();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(w))
        return !e->isReadOnly();
    if (auto *e = qobject_cast<const QTextEdit *>(w))
        return !e->isReadOnly();
    // QWellArray: the colour dialog's grid of colours, chosen with the arrow keys.
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QAbstractItemView *>(w) || w->inherits("QWellArray");
}

// The focus widget must be the dialog itself or inside it. If the dialog has any enabled, shown
// input that Tab can reach, the focused widget or one of its ancestors below the dialog must be an
// input. A dialog without such inputs passes with any focus inside it.
void Checker::focus(QWidget *window)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || (focused != window && !window->isAncestorOf(focused))) {
        fault(QStringLiteral("nothing in the dialog has the focus"));
        return;
    }
    bool hasInput = false;
    for (QWidget *w : window->findChildren<QWidget *>())
        hasInput = hasInput || (isInput(w) && w->isEnabled() && shown(w, window) && (w->focusPolicy() & Qt::TabFocus));
    if (!hasInput)
        return;
    // Walking up the parents accepts a focused part of an input, such as a view's viewport.
    for (const QWidget *w = focused; w && w != window; w = w->parentWidget())
        if (isInput(w))
            return;
    fault(QStringLiteral("the dialog opens with %1 focused, not an input").arg(describe(focused)));
}

// Skips separators and hidden actions and recurses into submenus under the same where. A tip equal
// to the mnemonic-free text is passed as empty, so a tip that only repeats the text is not
// reported twice.
void Checker::actions(const QList<QAction *> &list, const QString &where)
{
    for (QAction *a : list) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        english(where, withoutMnemonic(a->text()));
        english(where, a->toolTip() == withoutMnemonic(a->text()) ? QString() : a->toolTip());
        if (a->menu())
            actions(a->menu()->actions(), where);
    }
}

// Walks the window itself and all its descendants, skipping hidden and names-only widgets. Word
// checks apply everywhere; width checks only where own is true, i.e. outside Qt's file and colour
// dialogs. Each widget takes one branch of the cast chain, so QHeaderView, itself an item view,
// must be tested before QAbstractItemView. Every widget's own actions are checked as well.
void Checker::widgets(QWidget *window)
{
    const bool own = !insideQtDialog(window);
    QList<QWidget *> all = window->findChildren<QWidget *>();
    all.prepend(window);
    for (QWidget *w : all) {
        if (!shown(w, window) || namesOnly(w))
            continue;
        // Tips of our own widgets.
        if (!w->toolTip().isEmpty() && !qobject_cast<ValueLabel *>(w))
            english(describe(w) + QStringLiteral("'s tip"), w->toolTip());
        if (auto *l = qobject_cast<QLabel *>(w)) {
            // Rich text is turned into plain text first, so tags and entities are not read as
            // words.
            english(describe(l), l->textFormat() == Qt::PlainText || !Qt::mightBeRichText(l->text())
                                      ? withoutMnemonic(l->text())
                                      : QTextDocumentFragment::fromHtml(l->text()).toPlainText());
            if (own)
                label(l);
        } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            english(describe(b), withoutMnemonic(b->text()));
            if (own)
                button(b);
            // Accepting and cancelling stand in the platform's order, which a button box keeps.
            const std::optional<Glyph> role = glyphForButtonText(b->text());
            // Only push buttons in dialogs whose text maps to the OK or Cancel glyph are checked;
            // the search climbs every ancestor until it finds a button box.
            if (own && m_shot.dialog && qobject_cast<QPushButton *>(b) && role
                && (*role == Glyph::Ok || *role == Glyph::Cancel)) {
                bool boxed = false;
                for (const QWidget *p = b->parentWidget(); p && !boxed; p = p->parentWidget())
                    boxed = qobject_cast<const QDialogButtonBox *>(p) != nullptr;
                if (!boxed)
                    fault(QStringLiteral("%1 stands outside the dialog's button box").arg(describe(b, withoutMnemonic(b->text()))));
            }
        } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
            english(describe(g), withoutMnemonic(g->title()));
            const QFontMetrics fm(g->font());
            // 16 px is allowed beside the title text, so a 120 px title needs a group box at least
            // 136 px wide.
            const int needed = fm.horizontalAdvance(withoutMnemonic(g->title())) + 16;
            if (own && needed > g->width())
                clipped(g, g->title(), needed, g->width());
        } else if (auto *bar = qobject_cast<QTabBar *>(w)) {
            tabs(bar);
        } else if (auto *h = qobject_cast<QHeaderView *>(w)) {
            header(h);
        } else if (auto *v = qobject_cast<QAbstractItemView *>(w)) {
            view(v);
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            combo(c);
        } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
            english(describe(e) + QStringLiteral("'s placeholder"), e->placeholderText());
        } else if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) {
            english(describe(s), s->specialValueText());
        } else if (auto *t = qobject_cast<QToolBar *>(w)) {
            if (auto *ext = t->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")); ext && ext->isVisible())
                fault(QStringLiteral("the tool bar %1 overflows into »").arg(describe(t)));
        } else if (auto *bar = qobject_cast<QMenuBar *>(w)) {
            for (QAction *a : bar->actions())
                english(QStringLiteral("the menu bar"), withoutMnemonic(a->text()));
            if (auto *ext = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button")); ext && ext->isVisible())
                fault(QStringLiteral("the menu bar of %1 overflows into »").arg(describe(window)));
        } else if (auto *status = qobject_cast<QStatusBar *>(w)) {
            english(describe(status), status->currentMessage());
        } else if (auto *value = qobject_cast<ValueLabel *>(w)) {
            // A value that may be cut gives up its width (a long name); one that asks for its width
            // (a sum) must show whole.
            const int needed = value->fontMetrics().horizontalAdvance(value->text()) + 2;
            if (own && value->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored && needed > value->width())
                clipped(value, value->text(), needed, value->width());
        }
        // Commands of the window (context menus included).
        actions(w->actions(), QStringLiteral("the commands of ") + describe(w));
    }
    // Menus that are children of the window are checked whether or not they are open, each under
    // its own title.
    for (QMenu *m : window->findChildren<QMenu *>())
        actions(m->actions(), QStringLiteral("menu «%1»").arg(withoutMnemonic(m->title())));
}

// Empty labels and picture labels are skipped. A word-wrapped label is checked in height:
// heightForWidth at its current width must not exceed its height. Any other label is checked in
// width within contentsRect, less the margin on every side. Plain text is measured by its widest
// line, rich text by the ideal width of a QTextDocument laid out in the label's font with no
// document margin.
void Checker::label(QLabel *l)
{
    if (l->text().isEmpty() || !l->pixmap().isNull())
        return;
    const QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    if (l->wordWrap()) {
        const int needed = l->heightForWidth(l->width());
        if (needed > l->height())
            fault(QStringLiteral("cut: %1 needs %2 px of height, has %3").arg(describe(l, l->text())).arg(needed).arg(l->height()));
        return;
    }
    int needed;
    if (l->textFormat() == Qt::PlainText || !Qt::mightBeRichText(l->text())) {
        needed = textWidth(l->fontMetrics(), withoutMnemonic(l->text()));
    } else {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(l->text());
        // idealWidth is fractional; rounding up makes 100.2 count as 101 px.
        needed = int(std::ceil(doc.idealWidth()));
    }
    // A negative indent, Qt's automatic default, adds nothing here.
    const int indent = l->indent() > 0 ? l->indent() : 0;
    if (needed + indent > r.width())
        clipped(l, l->text(), needed + indent, r.width());
}

// A push button is measured against the style's contents rectangle, built from an option with the
// same default, auto-default and menu features it draws with. Its text width, plus the icon width
// and a 4 px gap when it has an icon, plus the menu indicator, must fit that rectangle. Icon-only
// tool buttons are skipped; other tool buttons and check or radio buttons compare their size hint
// with their width.
void Checker::button(QAbstractButton *b)
{
    const QString text = withoutMnemonic(b->text());
    if (text.isEmpty())
        return;
    int needed;
    if (auto *p = qobject_cast<QPushButton *>(b)) {
        // The label is drawn inside the style's contents rectangle of the button.
        QStyleOptionButton opt;
        opt.initFrom(p);
        opt.features = p->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        if (p->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (p->menu())
            opt.features |= QStyleOptionButton::HasMenu;
        const int contents = p->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, p).width();
        needed = p->fontMetrics().horizontalAdvance(text) + (p->icon().isNull() ? 0 : p->iconSize().width() + 4);
        if (p->menu())
            needed += p->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, p);
        if (needed > contents)
            clipped(b, text, needed, contents);
        return;
    } else if (auto *t = qobject_cast<QToolButton *>(b)) {
        if (t->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
        needed = t->sizeHint().width();
    } else {
        needed = b->sizeHint().width();
    }
    // 1 px of slack: a size hint of 101 passes on a 100 px button, 102 fails.
    if (needed > b->width() + 1)
        clipped(b, text, needed, b->width());
}

// Each tab's text is checked for words even when the tab is hidden or inside a Qt dialog. Its
// width need is the text plus the style's horizontal tab spacing, plus the icon and a 4 px gap
// when it has one. A tab that sticks out of the bar, or is narrower than it needs, is reported
// with the part of it inside the bar as the available width.
void Checker::tabs(QTabBar *bar)
{
    const QStyle *s = bar->style();
    for (int i = 0; i < bar->count(); ++i) {
        const QString text = withoutMnemonic(bar->tabText(i));
        english(describe(bar), text);
        if (insideQtDialog(bar) || !bar->isTabVisible(i))
            continue;
        const QRect r = bar->tabRect(i);
        int needed = bar->fontMetrics().horizontalAdvance(text) + s->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        if (!bar->tabIcon(i).isNull())
            needed += bar->iconSize().width() + 4;
        if (!bar->rect().contains(r) || needed > r.width())
            clipped(bar, text, needed, bar->rect().intersected(r).width());
    }
}

// Only horizontal headers with a model are checked, section by logical index, skipping hidden or
// zero-width sections. The need is the widest line in the header's font (or the model's FontRole
// font), plus the style's margin on each side, plus the sort mark and one more margin on the
// sorted column. With a 4 px margin, a 60 px title needs 68 px.
void Checker::header(QHeaderView *h)
{
    if (h->orientation() != Qt::Horizontal || !h->model())
        return;
    const QStyle *s = h->style();
    const int margin = s->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    for (int logical = 0; logical < h->count(); ++logical) {
        if (h->isSectionHidden(logical) || h->sectionSize(logical) <= 0)
            continue;
        const QString text = h->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        english(describe(h) + QStringLiteral(" (column title)"), text);
        if (insideQtDialog(h) || text.isEmpty())
            continue;
        QFont f = h->font();
        if (const QVariant vf = h->model()->headerData(logical, Qt::Horizontal, Qt::FontRole); vf.isValid())
            f = vf.value<QFont>();
        int needed = textWidth(QFontMetrics(f), text) + 2 * margin;
        if (h->isSortIndicatorShown() && h->sortIndicatorSection() == logical)
            needed += s->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h) + margin;
        // The last column of a grid that fills its width may be cut by the edge only.
        if (needed > h->sectionSize(logical))
            clipped(h, text, needed, h->sectionSize(logical));
    }
}

// Every view's display texts are checked for words: at most 60 rows per level and all columns.
// Through column 0 the walk descends into children up to three levels below the top rows. Rows are
// numbered from 1 in fault lines.
void Checker::view(QAbstractItemView *v)
{
    QAbstractItemModel *m = v->model();
    if (!m)
        return;
    // What the rows show: the first screens, children of the first rows in trees.
    std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int depth) {
        const int rows = std::min(m->rowCount(parent), 60);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < m->columnCount(parent); ++c) {
                const QModelIndex i = m->index(r, c, parent);
                english(describe(v) + QStringLiteral(" (row %1)").arg(r + 1), i.data(Qt::DisplayRole).toString());
            }
            if (depth < 3 && m->hasChildren(m->index(r, 0, parent)))
                walk(m->index(r, 0, parent), depth + 1);
        }
    };
    walk(v->rootIndex(), 0);
    // A plain list cuts what is wider than itself: its rows must fit.
    auto *list = qobject_cast<QListView *>(v);
    if (!list || list->viewMode() != QListView::ListMode || insideQtDialog(v)
        || v->horizontalScrollBar()->isVisible())
        return;
    // Width is checked only for plain lists in list mode, outside Qt dialogs and when no
    // horizontal scroll bar shows. Every row's text plus 8 px, plus the icon and 4 px when it has
    // a decoration, must fit the viewport width; rows without a valid visual rect are not
    // reported.
    for (int r = 0; r < m->rowCount(v->rootIndex()); ++r) {
        const QModelIndex i = m->index(r, list->modelColumn(), v->rootIndex());
        const QRect rect = v->visualRect(i);
        const QString text = i.data().toString();
        const int needed = v->fontMetrics().horizontalAdvance(text) + 8
            + (i.data(Qt::DecorationRole).isValid() ? v->iconSize().width() + 4 : 0);
        if (rect.isValid() && needed > v->viewport()->width())
            clipped(v, text, needed, v->viewport()->width());
    }
}

// All item texts are checked for words. Only non-editable boxes outside Qt dialogs that have a
// current text are measured. The style's edit field, less 2 px and less the icon with a 4 px gap
// when the current item has one, must hold the current text; a 120 px field with a 16 px icon
// leaves 98 px.
void Checker::combo(QComboBox *c)
{
    for (int i = 0; i < c->count(); ++i)
        english(describe(c), c->itemText(i));
    if (c->isEditable() || insideQtDialog(c) || c->currentText().isEmpty())
        return;
    // The text is drawn in the style's field of the box.
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = false;
    opt.currentText = c->currentText();
    const int room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width() - 2
        - (c->itemIcon(c->currentIndex()).isNull() ? 0 : c->iconSize().width() + 4);
    const int needed = c->fontMetrics().horizontalAdvance(c->currentText());
    if (needed > room)
        clipped(c, c->currentText(), needed, room);
}

} // namespace

// Walks src recursively through .cpp and .h files, adding each Latin word of their string literals
// to m_own. It then adds the demo SQL's words as data, and the ISO currency codes and the allow
// list's entries as allowed. The first file that fails to open stops loading and writes its name
// and error text to *error, which is used without a null check. Sets filled before the failure
// stay partly filled.
bool GalleryWords::load(const QString &sourceDir, const QString &allowList, QString *error)
{
    QDirIterator it(sourceDir + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly)) {
            *error = f.fileName() + QStringLiteral(": ") + f.errorString();
            return false;
        }
        for (const QString &literal : literals(QString::fromUtf8(f.readAll())))
            for (const QString &w : latinWords(literal))
                m_own.insert(w);
    }
    QFile demo(sourceDir + QStringLiteral("/db/demo.sql"));
    if (!demo.open(QIODevice::ReadOnly)) {
        *error = demo.fileName() + QStringLiteral(": ") + demo.errorString();
        return false;
    }
    // Demo data words are taken whole, single letters included, with no address or file-name
    // skipping.
    addData(QString::fromUtf8(demo.readAll()));
    // Currency codes are codes in any language.
    for (const QString &code : CurrencyStore::isoCodes())
        m_allowed.insert(code);
    QFile allowed(allowList);
    if (!allowed.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = allowed.fileName() + QStringLiteral(": ") + allowed.errorString();
        return false;
    }
    for (const QString &line : QString::fromUtf8(allowed.readAll()).split(QLatin1Char('\n'))) {
        // Everything after '#' is a comment, and blank or comment-only lines add nothing; "PDF  #
        // format" adds PDF.
        const QString word = line.section(QLatin1Char('#'), 0, 0).trimmed();
        if (!word.isEmpty())
            m_allowed.insert(word);
    }
    return true;
}

// Adds every Latin word, single letters included, to the data set; english() lets such a word pass
// only when no source literal uses it.
void GalleryWords::addData(const QString &text)
{
    for (auto it = latinWord().globalMatch(text); it.hasNext();)
        m_data.insert(it.next().captured());
}

// The words of a name go to the allowed set, which english() tests first, so they pass even when a
// source literal uses the same word.
void GalleryWords::addName(const QString &name)
{
    for (auto it = latinWord().globalMatch(name); it.hasNext();)
        m_allowed.insert(it.next().captured());
}

// Returns each rejected word of text once, in first-seen order. A word passes if it is allowed, or
// if it is in the data but in no source literal. So a word found both in a source literal and in
// the demo data is still reported, while a word found only in the demo data is not.
QStringList GalleryWords::english(const QString &text) const
{
    QStringList out;
    for (const QString &w : latinWords(text)) {
        if (m_allowed.contains(w) || (m_data.contains(w) && !m_own.contains(w)) || out.contains(w))
            continue;
        out << w;
    }
    return out;
}

// A fresh Checker per shot, so faults never carry over from one shot to the next.
QStringList checkShot(const GalleryShot &shot, const GalleryWords &words)
{
    return Checker(shot, words).run();
}
