#pragma once

#include "shortgridmodel.h"

#include <QTableView>

// The grid of a short list (ShortGridModel): whole rows, one at a time, the columns' widths and
// hidden columns as the model describes them, editing only where a column can take a value.
class ShortGrid : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortGrid)

public:
    // Takes the model into its keeping when it has no parent.
    explicit ShortGrid(ShortGridModel *model, QWidget *parent = nullptr);

    ShortGridModel *rows() const { return m_model; }
    bool isOpen() const { return m_model->isOpen(); }
    int rowCount() const { return m_model->rowCount(); }

    // The current row, -1 when none.
    int currentRow() const;
    int currentKey() const;
    // Makes the row of this key current, in `column` (the current column, or the first one
    // shown, when -1); false, nothing changed, when no row has the key.
    bool setCurrentKey(int key, int column = -1);
    // The same, the first row when no row has the key (none when the list is empty).
    void setCurrentKeyOrFirst(int key, int column = -1);
    // The text of the current cell.
    QString currentText() const;

private:
    // `column`, else the current column, else the first one shown.
    int shownColumn(int column) const;

    ShortGridModel *m_model;
};
