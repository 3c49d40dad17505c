#include "keyboard.h"

#include "dialogbuttons.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include <functional>

namespace {

// The letter after a single "&", or a null character.
QChar mnemonicOf(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) != QLatin1Char('&'))
            return text.at(i + 1).toLower();
        ++i;
    }
    return {};
}

const char *const DoneProperty = "solveraKeyboardDone";

// A widget Tab stops at (a widget with a focus proxy is represented by its proxy).
bool tabStop(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && !w->isWindow() && !w->isHidden();
}

// A field whose inner widgets (a combo box's line edit, a view's editors) are its own.
bool compound(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QAbstractButton *>(w);
}

bool holdsTabStop(const QWidget *w)
{
    const QList<QWidget *> children = w->findChildren<QWidget *>();
    return std::any_of(children.begin(), children.end(), [](const QWidget *c) { return tabStop(c); });
}

// The tab stops under `container` in the order they are laid out.
void collectTabStops(QWidget *container, QWidget *window, QList<QWidget *> &out)
{
    struct Item
    {
        QWidget *widget;
        QRect rect;
    };
    QList<Item> items;
    for (QObject *o : container->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow() || w->isHidden() || !(tabStop(w) || (!compound(w) && holdsTabStop(w))))
            continue;
        items.append({w, QRect(w->mapTo(window, QPoint(0, 0)), w->size())});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.rect.top() < b.rect.top(); });
    // Rows: what starts within a line's height of the row's first; each row from left to right.
    const int tolerance = std::max(4, window->fontMetrics().height() / 2);
    for (qsizetype start = 0; start < items.size();) {
        qsizetype end = start + 1;
        while (end < items.size() && items.at(end).rect.top() - items.at(start).rect.top() < tolerance)
            ++end;
        std::stable_sort(items.begin() + start, items.begin() + end,
                         [](const Item &a, const Item &b) { return a.rect.left() < b.rect.left(); });
        start = end;
    }
    for (const Item &item : std::as_const(items)) {
        if (tabStop(item.widget))
            out << item.widget;
        if (!compound(item.widget))
            collectTabStops(item.widget, window, out);
    }
}

} // namespace

QString withMnemonic(const QString &text, QSet<QChar> &used)
{
    if (const QChar has = mnemonicOf(text); !has.isNull()) {
        used.insert(has);
        return text;
    }
    if (text.contains(QLatin1Char('&')))
        return text; // "&&" only: a text that shows an ampersand is left alone
    const auto freeAt = [&](qsizetype i) { return text.at(i).isLetterOrNumber() && !used.contains(text.at(i).toLower()); };
    qsizetype at = -1;
    for (qsizetype i = 0; i < text.size() && at < 0; ++i)
        if ((i == 0 || !text.at(i - 1).isLetterOrNumber()) && freeAt(i))
            at = i;
    for (qsizetype i = 0; i < text.size() && at < 0; ++i)
        if (freeAt(i))
            at = i;
    if (at < 0)
        return text;
    used.insert(text.at(at).toLower());
    return text.left(at) + QLatin1Char('&') + text.mid(at);
}

void assignMnemonics(QMenu *menu)
{
    QSet<QChar> used;
    const QList<QAction *> actions = menu->actions();
    // Those that have one keep theirs; the rest share what is left.
    for (QAction *a : actions)
        if (const QChar c = mnemonicOf(a->text()); !c.isNull())
            used.insert(c);
    for (QAction *a : actions) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        a->setText(withMnemonic(a->text(), used));
        if (a->menu())
            assignMnemonics(a->menu());
    }
}

void assignMnemonics(QMenuBar *bar)
{
    QSet<QChar> used;
    for (QAction *a : bar->actions())
        if (const QChar c = mnemonicOf(a->text()); !c.isNull())
            used.insert(c);
    for (QAction *a : bar->actions()) {
        a->setText(withMnemonic(a->text(), used));
        if (a->menu())
            assignMnemonics(a->menu());
    }
}

namespace {

// What can take a mnemonic: buttons that are not tool-bar buttons, captions of fields, tabs,
// checkable groups.
struct Targets
{
    QList<QAbstractButton *> buttons;
    QList<QLabel *> captions;
    QList<QTabWidget *> tabs;
    QList<QGroupBox *> boxes;

    explicit Targets(QWidget *root)
    {
        for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
            if (!qobject_cast<QToolButton *>(b) && !b->text().isEmpty())
                buttons << b;
        for (QLabel *l : root->findChildren<QLabel *>())
            if (l->buddy() && l->textFormat() != Qt::RichText && !l->text().isEmpty())
                captions << l;
        tabs = root->findChildren<QTabWidget *>();
        for (QGroupBox *g : root->findChildren<QGroupBox *>())
            if (g->isCheckable())
                boxes << g;
    }

    // The letters they have, of those `counts` accepts.
    void note(QSet<QChar> &used, const std::function<bool(QWidget *)> &counts = {}) const
    {
        const auto add = [&](QWidget *w, const QString &text) {
            if (counts && !counts(w))
                return;
            if (const QChar c = mnemonicOf(text); !c.isNull())
                used.insert(c);
        };
        for (QAbstractButton *b : buttons)
            add(b, b->text());
        for (QLabel *l : captions)
            add(l, l->text());
        for (QTabWidget *t : tabs)
            for (int i = 0; i < t->count(); ++i)
                add(t, t->tabText(i));
        for (QGroupBox *g : boxes)
            add(g, g->title());
    }

    // Tabs first: they lead to the rest; then fields, then buttons.
    void assign(QSet<QChar> &used) const
    {
        for (QTabWidget *t : tabs)
            for (int i = 0; i < t->count(); ++i)
                t->setTabText(i, withMnemonic(t->tabText(i), used));
        for (QLabel *l : captions)
            l->setText(withMnemonic(l->text(), used));
        for (QGroupBox *g : boxes)
            g->setTitle(withMnemonic(g->title(), used));
        for (QAbstractButton *b : buttons)
            b->setText(withMnemonic(b->text(), used));
    }
};

// The letters of the main window's menu bar, for a child window inside it.
QSet<QChar> mainMenuLetters(QWidget *child)
{
    QSet<QChar> letters;
    if (auto *main = qobject_cast<QMainWindow *>(child->window()); main && main != child && main->menuWidget())
        for (QAction *a : main->menuWidget()->actions())
            if (const QChar c = mnemonicOf(a->text()); !c.isNull())
                letters.insert(c);
    return letters;
}

} // namespace

void assignMnemonics(QWidget *window, const QSet<QChar> &taken)
{
    const Targets targets(window);
    QSet<QChar> used = taken;
    targets.note(used);
    targets.assign(used);
}

void extendKeyboard(QWidget *part)
{
    QWidget *window = part;
    while (window && !window->property(DoneProperty).toBool())
        window = window->parentWidget();
    if (!window)
        return; // not shown yet: its first showing takes the part in
    // A shortcut of a hidden widget never answers, so the other pages of the part's stack (the
    // other tabs of its tab widget) may use the letters the part needs.
    QWidget *page = nullptr;
    QStackedWidget *stack = nullptr;
    for (QWidget *w = part; w && w != window && !stack; w = w->parentWidget())
        if ((stack = qobject_cast<QStackedWidget *>(w->parentWidget())))
            page = w;
    const auto shownWithPart = [&](QWidget *w) {
        for (QWidget *p = w; stack && p && p != window; p = p->parentWidget())
            if (p->parentWidget() == stack)
                return p == page;
        return true;
    };
    QSet<QChar> used = qobject_cast<QMdiSubWindow *>(window->parentWidget()) ? mainMenuLetters(window) : QSet<QChar>();
    Targets(window).note(used, shownWithPart);
    Targets(part).assign(used);
    orderTabsByLayout(window);
}

void orderTabsByLayout(QWidget *window)
{
    QList<QWidget *> stops;
    collectTabStops(window, window, stops);
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
    // Tab leaves a read-only list instead of walking its cells (arrows move within it).
    for (QWidget *stop : std::as_const(stops))
        if (auto *view = qobject_cast<QAbstractItemView *>(stop);
            view && view->editTriggers() == QAbstractItemView::NoEditTriggers)
            view->setTabKeyNavigation(false);
}

KeyboardHelper::KeyboardHelper(QObject *parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

KeyboardHelper::~KeyboardHelper()
{
    qApp->removeEventFilter(this);
}

bool KeyboardHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    const bool dialog = qobject_cast<QDialog *>(w) != nullptr;
    const bool child = qobject_cast<QMdiSubWindow *>(w->parentWidget()) != nullptr;
    if ((!dialog && !child) || w->property(DoneProperty).toBool())
        return false;
    w->setProperty(DoneProperty, true);
    assignMnemonics(w, child ? mainMenuLetters(w) : QSet<QChar>());
    orderTabsByLayout(w);
    if (auto *d = qobject_cast<QDialog *>(w))
        makeAcceptDefault(d);
    return false;
}
