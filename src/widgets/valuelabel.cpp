#include "valuelabel.h"

#include "formats.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextDocument>

ValueLabel::ValueLabel(QWidget *parent) : QLabel(parent)
{
    // Values are data: "<b>" in a stage is text, not markup.
    setTextFormat(Qt::PlainText);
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

void ValueLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}

void ValueLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}
