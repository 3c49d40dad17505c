#pragma once

#include <QObject>

// A cell whose text its column cuts shows the whole text as its tip, in every grid and list of
// the program, unless the model gives the cell a tip of its own. One per application.
class CellTips final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CellTips)

public:
    explicit CellTips(QObject *parent = nullptr);
    ~CellTips() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
};
