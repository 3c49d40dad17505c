#pragma once

#include <QWidget>

// A header value that opens its editor when clicked, or with Enter or Space when it has the focus.
// Painted as one line of plain text: a QLabel that takes the focus builds a text document for its
// text, and a project window holds some twenty of these.
class ValueLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit ValueLabel(QWidget *parent = nullptr);
    // "_____" for an empty value, otherwise at most limit characters; the whole text as tool tip.
    void setValue(const QString &value, int limit = 50);
    void setText(const QString &text);
    QString text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_text;
};
