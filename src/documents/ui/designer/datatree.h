#pragma once

#include "reportengine.h"

#include <QTreeWidget>

#include <optional>

// What a template can print, to be dragged onto a band: the datasets with the field names
// templates see, the report's variables by category with the engine's own (date, page numbers),
// and the host's functions. A dragged item makes a text object with the right expression; as
// plain text it drops into a text field as the expression itself.
class DataTree final : public QTreeWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataTree)

public:
    explicit DataTree(QWidget *parent = nullptr);

    void setDatasets(const QList<std::pair<QString, QStringList>> &datasets);
    void setFunctions(const QList<HostFunction> &functions);
    void setVariables(const QList<ReportVariable> &variables);

    // The item by its path of texts from the top ("Данные", "Оборудование", "Наименование").
    QTreeWidgetItem *find(const QStringList &texts) const;
    // The drag payload of an item ("kind\ndataset\nname"); empty for headings.
    static QByteArray payload(const QTreeWidgetItem *item);
    // The expression the item puts into a text.
    static QString expression(const QTreeWidgetItem *item);

Q_SIGNALS:
    // Enter or a double click on an item: put it into the current band.
    void itemChosen(const QByteArray &payload);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QTreeWidgetItem *m_data, *m_variables, *m_functions;
    std::optional<QList<ReportVariable>> m_shownVariables;
};
