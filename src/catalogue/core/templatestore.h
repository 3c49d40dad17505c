#pragma once

#include "categories.h"
#include "characteristics.h"
#include "storeresult.h"

#include <QList>
#include <QString>

#include <optional>

class TfrmUniversal;

// The statements of the equipment categories (orv_templates) and their parameter templates
// (orv_templatesfields): reading, adding, renaming, moving, deleting subtrees, the descendant list
// of the category chooser and copying a subtree.

// One parameter template as stored.
struct TemplateField
{
    int rec_no = 0;
    int parent = 0;
    QString kind;
    QString name;
    QString description;
    QString defaultvalue;
    QString defaultvalues; // one value a line, lines separated by CR LF
};

// What the parameter dialog edits.
struct TemplateFieldInput
{
    QString name;
    QString description;
    QString defaultvalues;
    QString defaultvalue;
};

// "SELECT * FROM `orv_templates`;" or, ordered, "... ORDER BY `name`;".
[[nodiscard]] QString categoriesQuery(bool orderedByName);
[[nodiscard]] StoreResult<QList<Category>> readCategories(TfrmUniversal &db, bool orderedByName);

// The new row's rec_no. A negative parent becomes 0.
[[nodiscard]] StoreResult<int> addCategory(TfrmUniversal &db, const QString &name, int parent);
// Conflict when another workstation deleted the category.
[[nodiscard]] StoreResult<> renameCategory(TfrmUniversal &db, int recNo, const QString &name);

// The category and every category below it, parents before children.
[[nodiscard]] StoreResult<QList<int>> categorySubtree(TfrmUniversal &db, int recNo);
// Deletes the category and its whole subtree in one statement (category rows only: parameter and
// equipment rows stay). The number of rows deleted.
[[nodiscard]] StoreResult<int> deleteCategoryTree(TfrmUniversal &db, int recNo);

// Re-parents a category. Refused when the new parent is the category itself or lies below it:
// that would cut the branch off the tree. Conflict when the category is gone.
[[nodiscard]] StoreResult<> moveCategory(TfrmUniversal &db, int recNo, int newParent);

// "SELECT * FROM `orv_templatesfields` WHERE `parent`=n;", or with parent unquoted as the
// catalogue window writes it.
[[nodiscard]] QString templateFieldsQuery(int category, bool unquotedParent = false);
[[nodiscard]] StoreResult<QList<TemplateField>> readTemplateFields(TfrmUniversal &db, int category,
                                                       bool unquotedParent = false);
// The parameters of a category as items use them (the catalogue window's form of the query);
// empty when there are none or the query failed.
QList<ParameterTemplate> parameterTemplates(TfrmUniversal &db, int category);

// kind is always written as "TEXT". The new row's rec_no.
[[nodiscard]] StoreResult<int> addTemplateField(TfrmUniversal &db, int category, const TemplateFieldInput &input);
// Also moves the parameter to category. Conflict when it was deleted elsewhere.
[[nodiscard]] StoreResult<> editTemplateField(TfrmUniversal &db, int recNo, int category, const TemplateFieldInput &input);
[[nodiscard]] StoreResult<> deleteTemplateField(TfrmUniversal &db, int recNo);

// "SELECT `rec_no` FROM `orv_templates` WHERE `parent`=n;"
[[nodiscard]] QString childrenQuery(int recNo);
// The descendant list: recNo, then the children of each category together, each group followed
// by the lists of its members in turn ("5,7,9,11,12"). A failing query ends that branch quietly.
[[nodiscard]] QString templateList(TfrmUniversal &db, int recNo);

// Copies the source category and all categories below it, with their parameter templates (not
// their items), under destination (0: top level), in one transaction; the categories copied.
// Refused when destination lies in the copied branch.
[[nodiscard]] StoreResult<int> copyStructure(TfrmUniversal &db, int source, int destination);
