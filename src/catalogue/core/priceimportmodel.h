#pragma once

#include "priceimport.h"

#include <QAbstractTableModel>

// The preview grid of the price-list import: the rows read from the sheet, in memory. Beside the
// new price it can show the catalogue's current one; rows whose article the catalogue lacks are
// greyed.
class ImportPreviewModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportPreviewModel)

public:
    enum Column { ColArticle, ColName, ColPrice, ColCataloguePrice, ColDeveloper, ColComment, ColCategory, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    const QList<PreviewRow> &rows() const { return m_rows; }
    // The list itself, for filling in the catalogue's prices; call refreshCatalogue() after.
    QList<PreviewRow> &rowsForUpdate() { return m_rows; }
    void setRows(QList<PreviewRow> rows);
    void clear() { setRows({}); }
    void removeRowAt(int row);
    void refreshCatalogue();
    // Whether the catalogue's prices have been read for the rows shown.
    bool catalogueRead() const;

    // Money as the workstation writes it: thousands grouped, two decimals.
    static QString money(qint64 kopecks);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<PreviewRow> m_rows;
};
