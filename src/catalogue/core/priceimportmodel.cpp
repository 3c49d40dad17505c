/*
 * Presents the preview rows as a table of seven columns, formatting money by the workstation's
 * locale and deriving colours, fonts and tooltips from each row's catalogue fields. The rows are
 * replaced whole by setRows(); callers that fill in catalogue prices through rowsForUpdate() must
 * then call refreshCatalogue() so the view repaints. A catalogueItems of -1 means not read, 0
 * means the article is missing, and more than 0 is the count of matching items.
 */
#include "priceimportmodel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLocale>

void ImportPreviewModel::setRows(QList<PreviewRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ImportPreviewModel::removeRowAt(int row)
{
    // An index outside the list is ignored, so a stale selection does nothing.
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void ImportPreviewModel::refreshCatalogue()
{
    // Marks every cell changed, because catalogue values affect the text, fonts and colours of
    // several columns. With no rows it emits nothing, since index(-1, …) would be invalid.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

bool ImportPreviewModel::catalogueRead() const
{
    // The first row stands for all of them, because lookupCataloguePrices fills every row in one
    // pass.
    return !m_rows.isEmpty() && m_rows.first().catalogueItems >= 0;
}

QString ImportPreviewModel::money(qint64 kopecks)
{
    const QLocale locale;
    // The sign is split off so that the integer division and remainder work on a positive value:
    // -123405 gives the sign, then 1234 grouped, then "05".
    const qint64 a = kopecks < 0 ? -kopecks : kopecks;
    return (kopecks < 0 ? locale.negativeSign() : QString()) + locale.toString(a / 100) + locale.decimalPoint() +
           QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

int ImportPreviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ImportPreviewModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ImportPreviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const PreviewRow &r = m_rows.at(index.row());
    const bool unknown = r.catalogueItems == 0;
    // A row counts as a price change when any catalogue item differs from the new price. Rows that
    // were not read (-1) are neither unknown nor changed.
    const bool priceChanges = r.catalogueItems > 0 && (r.cataloguePriceMin != r.Price || r.cataloguePriceMax != r.Price);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColArticle:
            return r.Article;
        case ColName:
            return r.Name;
        case ColPrice:
            return money(r.Price);
        case ColCataloguePrice:
            if (r.catalogueItems < 0)
                return {};
            if (unknown)
                return QStringLiteral("нет в каталоге");
            if (r.cataloguePriceMin == r.cataloguePriceMax)
                return money(r.cataloguePriceMin);
            return money(r.cataloguePriceMin) + QStringLiteral(" – ") + money(r.cataloguePriceMax);
        case ColDeveloper:
            return r.Developer;
        case ColComment:
            return r.Comment;
        case ColCategory:
            return r.category;
        }
        return {};
    case Qt::TextAlignmentRole:
        // The catalogue column is right-aligned only when it holds money, not the "нет в каталоге"
        // text.
        if (index.column() == ColPrice || (index.column() == ColCataloguePrice && !unknown))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        if (unknown)
            return QBrush(QColor(128, 128, 128));
        return {};
    case Qt::FontRole:
        if (index.column() == ColPrice && priceChanges) {
            QFont f;
            f.setBold(true);
            return f;
        }
        if (unknown && index.column() == ColCataloguePrice) {
            QFont f;
            f.setItalic(true);
            return f;
        }
        return {};
    case Qt::ToolTipRole:
        // Shown only when several items share the article, which is when the column may be a
        // range.
        if (index.column() == ColCataloguePrice && r.catalogueItems > 1)
            return QStringLiteral("Позиций с этим артикулом: %1").arg(r.catalogueItems);
        return {};
    default:
        return {};
    }
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *titles[ColumnCount] = {"Артикул",       "Наименование", "Стоимость", "Цена в каталоге",
                                              "Производитель", "Примечание",   "Категория"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(titles[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}
