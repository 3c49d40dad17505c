#pragma once

#include "preparedpages.h"
#include "reportmodel.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// Rows a report reads, under the field names templates see.
struct ReportDataTable
{
    QStringList fields;
    QList<QVariantList> rows;

    int fieldIndex(const QString &field) const; // -1 when unknown; case-insensitive
};

// A function the host offers to templates, as a designer lists it.
struct HostFunction
{
    QString declaration; // "function propis(S: variant): string"
    QString category;
    QString description;
    QString name() const; // taken from the declaration
};

// Prepares a report definition with the host's datasets, variables and functions into pages of
// positioned primitives: bands in the order of their Top, stretching texts measured with the real
// fonts, page breaks with page header and footer, headers repeated on new pages, groups,
// aggregates, page numbers (a second pass when the total is printed). An expression that cannot
// be evaluated prints its own text and is reported once; it never stops the document.
class ReportEngine
{
public:
    ReportEngine();
    ~ReportEngine();
    ReportEngine(const ReportEngine &) = delete;
    ReportEngine &operator=(const ReportEngine &) = delete;

    // The definition to prepare; bytes as stored or loaded from a ".fr3" file.
    bool loadFromXml(const QByteArray &xml, QString *error = nullptr);
    void setReport(const Report &report);
    const Report &report() const;

    void attachDataset(const QString &name, std::shared_ptr<const ReportDataTable> table);
    void clearDatasets();

    void addFunction(const HostFunction &function);
    QList<HostFunction> functions() const;
    // Evaluates host functions; nullopt when it does not know the name.
    void setFunctionCallback(std::function<std::optional<QVariant>(const QString &name, const QVariantList &args)> callback);
    // Asked first for every variable; nullopt lets the template's own value stand.
    void setValueCallback(std::function<std::optional<QVariant>(const QString &name)> callback);
    // Pictures bound to a field: the field holds the name of a stored picture. The provider is
    // asked on the preparing thread, where it may read the database, and answers how to decode
    // the picture: that runs on another thread while the pages are laid out. maxSize is what the
    // picture needs at 300 dpi of its printed size; the decoding may make it that small.
    void setPictureProvider(std::function<std::function<QImage()>(const QString &name, const QSize &maxSize)> provider);

    PreparedReport prepare();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
