/*
 * Turns a ListSpec's columns into the grid columns of a GridModel of ListRecord and keys each row
 * by the spec's key field read as an integer.
 */
#include "recordlistmodel.h"

namespace {

QList<GridColumn<ListRecord>> gridColumns(const QList<ListColumn> &columns)
{
    QList<GridColumn<ListRecord>> out;
    for (const ListColumn &c : columns) {
        GridColumn<ListRecord> g{.title = c.title, .width = c.width, .alignment = c.alignment};
        // A column with its own display function shows what that returns; any other shows the
        // record's text of its field.
        if (c.display)
            g.display = [display = c.display](const ListRecord &r) { return QVariant(display(r)); };
        else
            g.display = [field = c.field](const ListRecord &r) { return QVariant(r.text(field)); };
        g.toolTip = c.toolTip;
        out.append(std::move(g));
    }
    return out;
}

} // namespace

RecordListModel::RecordListModel(ListSpec spec, QObject *parent)
    : GridModel<ListRecord>(gridColumns(spec.columns), parent), m_spec(std::move(spec))
{
    // The key field is read as an int to find a row again.
    setKey([key = m_spec.key](const ListRecord &r) { return r.value(key).toInt(); });
    m_open = false; // nothing read yet
}
