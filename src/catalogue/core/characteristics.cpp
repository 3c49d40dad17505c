/*
 * Adds a default-valued row for each template parameter an item lacks, and cuts a text down to its
 * first line.
 */
#include "characteristics.h"

void mergeParameters(QList<Characteristic> &rows, const QList<ParameterTemplate> &parameters)
{
    for (const ParameterTemplate &p : parameters) {
        bool present = false;
        // The search includes rows appended earlier in this loop, so a name repeated in parameters
        // is appended only once.
        for (const Characteristic &r : std::as_const(rows)) {
            if (r.attname == p.name) {
                present = true;
                break;
            }
        }
        if (!present)
            rows.append({p.name, p.defaultvalue});
    }
}

QString firstLine(const QString &text)
{
    qsizetype cut = text.indexOf(QLatin1Char('\r'));
    const qsizetype lf = text.indexOf(QLatin1Char('\n'));
    // Keeps the earlier break: for "a\nb\rc", lf is 1 and cut is 3, so cut becomes 1 and the
    // result is "a".
    if (cut < 0 || (lf >= 0 && lf < cut))
        cut = lf;
    return cut < 0 ? text : text.left(cut);
}
