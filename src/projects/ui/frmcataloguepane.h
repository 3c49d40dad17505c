#pragma once

#include "characteristics.h"
#include "panesearch.h"
#include "shortgrid.h"

#include <QTimer>
#include <QWidget>

class CatalogSearch;
class ListController;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableView;
class TfrmUniversal;
class ValueLabel;

// The tab "База оборудования" of the project window: the catalogue searched by text,
// manufacturer and category, the characteristics of the current item below it. Lines are made
// from it by the project window's line commands (double click, or a row dragged with Ctrl).
class TfrmCataloguePane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCataloguePane)

public:
    explicit TfrmCataloguePane(TfrmUniversal &universal, QWidget *parent = nullptr);
    ~TfrmCataloguePane() override;

    static constexpr int SearchDelayMs = 500;
    static constexpr int CharacteristicsDelayMs = 500;

    ListController *list() const { return m_list; }
    // The catalogue grid: the project's line commands drag from it and drop on it.
    QTableView *catalogueGrid() const { return GridTemplate; }
    // The chosen category; -1 for none.
    int category() const { return template_no; }
    PaneFilter filter() const;
    // The current catalogue item's key, 0 when there is none.
    int currentItem() const;
    // The current item's article and price as listed (the line made from it is found by them).
    QString currentArticle() const;
    QVariant currentPrice() const;

    // The manufacturer suggestions read anew; false when they could not be read. What is typed
    // stays.
    [[nodiscard]] bool loadDevelopers();
    // No category chosen, the label empty.
    void clearCategory();

Q_SIGNALS:
    // The grid shows the result of the latest search.
    void listReady();
    // The characteristics grid shows the current item's rows.
    void characteristicsShown();
    // Double click or Enter on an item.
    void itemActivated(int item);

private:
    // The label: the category chooser, then the search delay.
    void chooseCategory();
    // The search delay (re)starts.
    void scheduleSearch();
    void onlyCategoryToggled(bool on);
    void showCharacteristics();

    TfrmUniversal &m_universal;
    QLineEdit *_Search = nullptr;
    QComboBox *_SearchDeveloper = nullptr;
    QCheckBox *OnlyCategory = nullptr;
    ValueLabel *SearchCatalog = nullptr;
    QTableView *GridTemplate = nullptr;
    ShortGrid *FilterGrid = nullptr;
    GridModel<Characteristic> *characteristics = nullptr;
    QTimer characteristicsDelay;
    // The chosen category (-1: none) and it with everything below it, as the chooser gives them.
    int template_no = -1;
    QString template_list;
    CatalogSearch *m_search = nullptr;
    ListController *m_list = nullptr;
};
