#pragma once

#include <QLabel>

// A header value that opens its editor when clicked, or with Enter or Space when it has the focus.
class ValueLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit ValueLabel(QWidget *parent = nullptr);
    // "_____" for an empty value, otherwise at most limit characters; the whole text as tool tip.
    void setValue(const QString &value, int limit = 50);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
