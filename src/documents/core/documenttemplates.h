#pragma once

#include "listspec.h"
#include "roweditor.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class TfrmUniversal;

// The document templates: rows of orv_docparts with project_no 0, each a complete report
// definition with its name, kind and the format a document is offered in by default.

struct DocumentTemplate
{
    int rec_no = 0;
    QString kind;
    QString name;
    QString defaultext;
    QByteArray store;
};

// What "Тип" and "Расширение по умолчанию" offer.
QStringList templateKinds();
QStringList templateExtensions();

// The templates window's list: kind, name and default format, the definitions left unread.
ListSpec templateListSpec();
SqlStatement templateKeysQuery(const QString &order = {});

// The names of all templates in the order the table holds them; nullopt when the query failed.
[[nodiscard]] StoreResult<QStringList> templateNames(TfrmUniversal &db);

// The template named exactly name (the first the server returns when two share it); Refused when
// there is none.
[[nodiscard]] StoreResult<DocumentTemplate> findTemplate(TfrmUniversal &db, const QString &name);
// A template by key, definition included; a conflict when it was deleted meanwhile.
[[nodiscard]] StoreResult<DocumentTemplate> templateByKey(TfrmUniversal &db, int recNo);
// Whether another template (not recNo) already has this name; nullopt when the query failed.
[[nodiscard]] StoreResult<bool> templateNameTaken(TfrmUniversal &db, const QString &name, int recNo = 0);

// A new template; its key, or nullopt with the server's text in error.
[[nodiscard]] StoreResult<int> addTemplate(TfrmUniversal &db, const DocumentTemplate &t);
// Kind, name and default format, written only while the row still holds what the user saw.
[[nodiscard]] StoreResult<> renameTemplate(TfrmUniversal &db, const DocumentTemplate &before, const DocumentTemplate &after);
[[nodiscard]] StoreResult<> deleteTemplate(TfrmUniversal &db, int recNo);
// Replaces the definition; Conflict when the template is gone.
[[nodiscard]] StoreResult<> setTemplateStore(TfrmUniversal &db, int recNo, const QByteArray &definition);

// The entry of reportFormatNames() a default format preselects (compared without regard to case);
// -1 when none matches ("XLS" has no writer).
int defaultFormatRow(const QString &defaultext);
