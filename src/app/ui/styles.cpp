/*
 * Switches the whole interface between Qt's widget styles and two colour schemes built on Fusion.
 * Each style is wrapped in a proxy that draws the program's own icons. startLook captures the
 * style and palette in force before the first switch, so an empty name can restore them.
 * useProgramStyle must therefore run before any applyStyle.
 */
#include "styles.h"

#include "dialogbuttons.h"
#include "icons.h"

#include <QApplication>
#include <QHash>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

namespace {

const QString Dark = QStringLiteral("Тёмная");
const QString Light = QStringLiteral("Светлая");

// A style as chosen, with the program's own icons where the style would draw its own: the tool
// bar, the menus, the dialog buttons and the message boxes then look like one program whatever the
// style, and stay sharp at any scale (the style's own are image files of a few sizes, and reading
// the first one loads every image plugin).
class ProgramStyle final : public QProxyStyle
{
public:
    explicit ProgramStyle(QStyle *base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override
    {
        // Standard pixmaps that map to a glyph are drawn from it; all others come from the wrapped
        // style.
        if (const std::optional<Glyph> glyph = glyphForStandardIcon(icon))
            return glyphIcon(*glyph);
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Icons are forced onto dialog buttons even where the base style would leave them off.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    void polish(QWidget *widget) override
    {
        QProxyStyle::polish(widget);
        // Each push button gets its glyph whenever this style polishes it.
        if (auto *button = qobject_cast<QPushButton *>(widget))
            setButtonGlyph(button);
    }
    using QProxyStyle::polish;
};

void setStyle(QStyle *base)
{
    // QApplication takes ownership of the new style and deletes the previous one; the proxy owns
    // the base style it wraps.
    QApplication::setStyle(new ProgramStyle(base));
}

struct StartLook
{
    QString style;
    QPalette palette;
};

StartLook &startLook()
{
    // As a function-local static, the look is filled on the first call only; later calls return
    // the same look.
    static StartLook look{QApplication::style()->name(), QApplication::palette()};
    // The first look is taken before the program's style is put in place.
    return look;
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(45, 47, 52), base(32, 34, 38), text(225, 228, 232), accent(64, 132, 214);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, accent.lighter(130));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(140, 144, 150));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 124, 130));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 124, 130));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 124, 130));
    return p;
}

QPalette lightPalette()
{
    // QPalette built from one colour derives the other roles from it as the button colour; only
    // the roles below are set on top of that.
    QPalette p(QColor(236, 241, 246));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(244, 247, 250));
    p.setColor(QPalette::Highlight, QColor(38, 110, 170));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

} // namespace

QStringList availableStyles()
{
    QStringList names = QStyleFactory::keys();
    names << Dark << Light;
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString styleTitle(const QString &name)
{
    static const QHash<QString, QString> titles = {{QStringLiteral("Fusion"), QStringLiteral("Современная")},
                                                   {QStringLiteral("Windows"), QStringLiteral("Классическая")}};
    // Names without a title are shown as they are.
    return titles.value(name, name);
}

bool applyStyle(const QString &name)
{
    const StartLook &start = startLook();
    if (name.isEmpty()) {
        // An empty name returns to the style and palette the program started with.
        setStyle(QStyleFactory::create(start.style));
        QApplication::setPalette(start.palette);
        return true;
    }
    if (name == Dark || name == Light) {
        setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(name == Dark ? darkPalette() : lightPalette());
        return true;
    }
    QStyle *style = QStyleFactory::create(name);
    if (!style)
        return false;
    setStyle(style);
    // Each Qt style brings its own standard palette, which replaces any scheme colours left from
    // an earlier choice.
    QApplication::setPalette(style->standardPalette());
    return true;
}

void useProgramStyle()
{
    startLook();
    // The current style is recreated by name so it can be wrapped. startLook runs first, so the
    // captured look is the desktop's own and not the wrapped one.
    setStyle(QStyleFactory::create(QApplication::style()->name()));
}
