/*
 * A tool button that shows a colour swatch with its hex name. setColor alone stores the colour and
 * redraws the look, and it never emits a signal; colorChosen comes only from a user's choice. With
 * allowNone the button opens a menu offering none or the dialog; otherwise a click opens the
 * dialog directly.
 */
#include "colorbutton.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>

ColorButton::ColorButton(bool allowNone, QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(false);
    if (allowNone) {
        auto *menu = new QMenu(this);
        menu->addAction(QStringLiteral("Нет"), this, [this] {
            setColor(QColor());
            Q_EMIT colorChosen(QColor());
        });
        menu->addAction(QStringLiteral("Выбрать..."), this, &ColorButton::choose);
        setMenu(menu);
        setPopupMode(QToolButton::InstantPopup);
    } else {
        connect(this, &QToolButton::clicked, this, &ColorButton::choose);
    }
    // The starting colour is set without emitting colorChosen.
    setColor(Qt::black);
}

void ColorButton::setColor(const QColor &color)
{
    m_color = color;
    QPixmap swatch(16, 12);
    swatch.fill(color.isValid() ? color : QColor(Qt::white));
    // An invalid colour means none: a white swatch crossed by a red diagonal, with the text "Нет".
    if (!color.isValid()) {
        QPainter p(&swatch);
        p.setPen(Qt::red);
        p.drawLine(0, 11, 15, 0);
    }
    setIcon(QIcon(swatch));
    setText(color.isValid() ? color.name().toUpper() : QStringLiteral("Нет"));
}

void ColorButton::choose()
{
    const QColor c = QColorDialog::getColor(m_color.isValid() ? m_color : QColor(Qt::white), this);
    // The dialog returns an invalid colour on cancel, so cancelling leaves both the colour and the
    // signal untouched.
    if (!c.isValid())
        return;
    setColor(c);
    Q_EMIT colorChosen(c);
}
