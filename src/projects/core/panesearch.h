#pragma once

#include "catalogsearch.h"
#include "listspec.h"

#include <QString>
#include <QStringList>

#include <optional>

class TfrmUniversal;

// What the catalogue pane of the project window searches: the text (blanks at both ends dropped)
// in article, name and comment, the chosen category with everything below it, the manufacturer.
struct PaneFilter
{
    QString search;
    bool onlyCategory = false;
    QString templateList; // "5,7,9", as the category chooser gives it
    QString developer;
};

// The pane's list: its columns and where its layout is kept.
ListSpec paneListSpec();
// The condition as the pane states it (text part, " AND ", category part, " AND ", manufacturer),
// values bound; empty when there is nothing to restrict.
SqlStatement paneCondition(const PaneFilter &filter);
// SELECT `rec_no` … with that condition, in the list's order (by `rec_no` unless a column is chosen).
SqlStatement paneKeysQuery(const PaneFilter &filter, const QString &order = {});
// The same search for the catalogue search component.
CatalogSearchQuery paneSearch(const PaneFilter &filter, const QString &order = {});

