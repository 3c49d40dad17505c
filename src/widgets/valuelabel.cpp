#include "valuelabel.h"

#include "formats.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextDocument>

ValueLabel::ValueLabel(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Long values must not push their captions out of the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(60);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Link));
    setPalette(p);
}

void ValueLabel::setValue(const QString &value, int limit)
{
    setText(valueLabelText(value, limit));
    setToolTip(value.size() > limit ? Qt::convertFromPlainText(value) : QString());
}

void ValueLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Values are data: "<b>" in a stage is text, not markup.
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize ValueLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // A little more than the advance: eliding measures the text its own way, and a value given
    // exactly its advance could lose its last characters to "…".
    return {fm.horizontalAdvance(m_text) + 6, fm.height() + 2};
}

QSize ValueLabel::minimumSizeHint() const
{
    return {minimumWidth(), fontMetrics().height() + 2};
}

void ValueLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = rect().adjusted(1, 1, -1, -1);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, area.width()));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void ValueLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

void ValueLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
