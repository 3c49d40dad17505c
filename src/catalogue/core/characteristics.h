#pragma once

#include <QList>
#include <QString>

// A technical characteristic of a catalogue item as the item dialog edits it.
struct Characteristic
{
    QString attname;
    QString attvalue;
    bool operator==(const Characteristic &) const = default;
};

// A parameter template of a category, as far as items use it.
struct ParameterTemplate
{
    QString name;
    QString defaultvalue;
};

// Appends a row with the default value for every parameter whose name no row has yet (exact,
// case-sensitive names), in the parameters' order.
void mergeParameters(QList<Characteristic> &rows, const QList<ParameterTemplate> &parameters);

// A single-line field: the text before the first carriage return (or line feed).
[[nodiscard]] QString firstLine(const QString &text);
