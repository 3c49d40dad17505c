/*
 * Builds the designer's tree of what a template can print, under three fixed headings created once
 * in the constructor. Each setter replaces only the children of its own heading. Printable leaves
 * carry a payload "kind\ngroup\nname" in a custom role; headings and groups carry none and cannot
 * be dragged. The payload drives both itemChosen, sent on a double click or Enter, and the drag
 * data, which holds the payload under the scene's mime type and the item's expression as plain
 * text.
 */
#include "datatree.h"

#include "designscene.h"
#include "reportedit.h"

#include <QKeyEvent>
#include <QMimeData>

namespace {

enum Role { PayloadRole = Qt::UserRole + 1 };

QTreeWidgetItem *heading(QTreeWidget *tree, const QString &text)
{
    auto *item = new QTreeWidgetItem(tree, {text});
    QFont f = item->font(0);
    f.setBold(true);
    item->setFont(0, f);
    // Headings are only enabled: they can be neither selected nor dragged.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

QTreeWidgetItem *leaf(QTreeWidgetItem *parent, const QString &text, const QString &kind, const QString &group)
{
    auto *item = new QTreeWidgetItem(parent, {text});
    // For example, field Наименование of dataset Оборудование gives
    // "field\nОборудование\nНаименование".
    item->setData(0, PayloadRole, QString(kind + QLatin1Char('\n') + group + QLatin1Char('\n') + text));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    return item;
}

void removeChildren(QTreeWidgetItem *item)
{
    // takeChildren detaches the items first, and qDeleteAll then frees them.
    qDeleteAll(item->takeChildren());
}

} // namespace

DataTree::DataTree(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    m_data = heading(this, QStringLiteral("Данные"));
    m_variables = heading(this, QStringLiteral("Переменные"));
    m_functions = heading(this, QStringLiteral("Функции"));
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (const QByteArray p = payload(item); !p.isEmpty())
            Q_EMIT itemChosen(p);
    });
}

void DataTree::setDatasets(const QList<std::pair<QString, QStringList>> &datasets)
{
    removeChildren(m_data);
    for (const auto &[name, fields] : datasets) {
        auto *ds = new QTreeWidgetItem(m_data, {name});
        ds->setFlags(Qt::ItemIsEnabled);
        for (const QString &f : fields)
            leaf(ds, f, QStringLiteral("field"), name);
        // The lines are what a template prints most.
        ds->setExpanded(m_data->childCount() == 1);
    }
    m_data->setExpanded(true);
}

void DataTree::setFunctions(const QList<HostFunction> &functions)
{
    removeChildren(m_functions);
    QHash<QString, QTreeWidgetItem *> categories;
    for (const HostFunction &f : functions) {
        // The reference into the hash creates each category node on its first function, so
        // categories appear in the order they are first met.
        QTreeWidgetItem *&category = categories[f.category];
        if (!category) {
            category = new QTreeWidgetItem(m_functions, {f.category});
            category->setFlags(Qt::ItemIsEnabled);
        }
        QTreeWidgetItem *item = leaf(category, f.name(), QStringLiteral("function"), f.category);
        item->setToolTip(0, f.declaration + QLatin1Char('\n') + f.description);
    }
    m_functions->setExpanded(true);
}

void DataTree::setVariables(const QList<ReportVariable> &variables)
{
    // Read anew only when they changed, so that what the user opened or closed stays so.
    if (m_shownVariables == variables)
        return;
    m_shownVariables = variables;
    // The heading keeps its open or closed state, but on the first fill, when it has no children
    // yet, it opens. Because the optional starts empty, the first call always builds, even for an
    // empty list.
    const bool expanded = m_variables->isExpanded() || m_variables->childCount() == 0;
    removeChildren(m_variables);
    // Variables that come before any category entry go straight under the heading; each category
    // entry becomes the parent of the variables that follow it.
    QTreeWidgetItem *category = m_variables;
    for (const ReportVariable &v : variables) {
        if (v.isCategory()) {
            category = new QTreeWidgetItem(m_variables, {v.name.trimmed()});
            category->setFlags(Qt::ItemIsEnabled);
            category->setExpanded(true);
            continue;
        }
        QTreeWidgetItem *item = leaf(category, v.name, QStringLiteral("variable"), QString());
        item->setToolTip(0, v.value);
    }
    // The engine's own variables.
    auto *system = new QTreeWidgetItem(m_variables, {QStringLiteral("Системные")});
    system->setFlags(Qt::ItemIsEnabled);
    for (const char *name : {"Date", "Time", "Page#", "TotalPages#", "Line#"})
        leaf(system, QLatin1String(name), QStringLiteral("variable"), QString());
    m_variables->setExpanded(expanded);
    // After a rebuild every category is expanded and only the system group is collapsed.
    for (int i = 0; i < m_variables->childCount(); ++i)
        m_variables->child(i)->setExpanded(m_variables->child(i) != system);
}

QTreeWidgetItem *DataTree::find(const QStringList &texts) const
{
    // The path is walked one level at a time, taking the first child whose text matches; an empty
    // list returns the invisible root.
    QTreeWidgetItem *at = invisibleRootItem();
    for (const QString &t : texts) {
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < at->childCount() && !next; ++i)
            if (at->child(i)->text(0) == t)
                next = at->child(i);
        if (!next)
            return nullptr;
        at = next;
    }
    return at;
}

QByteArray DataTree::payload(const QTreeWidgetItem *item)
{
    // A null item, a heading or a group has no payload data and gives an empty array.
    return item ? item->data(0, PayloadRole).toString().toUtf8() : QByteArray();
}

QString DataTree::expression(const QTreeWidgetItem *item)
{
    const QStringList parts = QString::fromUtf8(payload(item)).split(QLatin1Char('\n'));
    // An empty payload splits into a single part, so headings give an empty expression.
    if (parts.size() < 3)
        return {};
    return reportedit::itemExpression(parts[0], parts[1], parts[2]);
}

QStringList DataTree::mimeTypes() const
{
    return {DesignScene::mimeType(), QStringLiteral("text/plain")};
}

QMimeData *DataTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    // Only the first item is dragged; returning null for a heading means no drag starts.
    if (items.isEmpty() || payload(items.first()).isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(DesignScene::mimeType(), payload(items.first()));
    data->setText(expression(items.first()));
    return data;
}

void DataTree::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        // Enter is consumed only on an item with a payload; on headings it falls through to the
        // tree's default handling.
        if (const QByteArray p = payload(currentItem()); !p.isEmpty()) {
            Q_EMIT itemChosen(p);
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}
