#pragma once

#include <QToolButton>

// A button that shows a colour and offers to choose another one, or none where that is allowed.
class ColorButton final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColorButton)

public:
    explicit ColorButton(bool allowNone, QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color); // an invalid colour is none

Q_SIGNALS:
    void colorChosen(const QColor &color);

private:
    void choose();
    QColor m_color;
};
