/*
 * Feeds one fuzzer input to one of the program's readers and makes the reader hand out what it
 * parsed. The workbook readers take a path, so the bytes go to a per-process scratch file first.
 * For xlsx and ods, the bytes may first be packed into a zip built from "@@ name" entries.
 * Templates are walked node by node and written back to XML, then read again. Expressions are
 * evaluated against a host that answers every name. Every loop is bounded by fixed caps, so one
 * input cannot make the run arbitrarily long.
 */
#include "fuzzdrivers.h"

#include "cbrrates.h"
#include "expression.h"
#include "reportmodel.h"
#include "workbookreaders.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <algorithm>

namespace fuzzdrivers {

namespace {

// The readers open paths: one scratch file per process, rewritten for each input.
QString scratchPath()
{
    // The process id is in the name so that fuzzer processes running in parallel do not overwrite
    // each other's file. The static builds the path once per process.
    static const QString path =
        QDir::temp().filePath(QStringLiteral("solvera-fuzz-%1.bin").arg(QCoreApplication::applicationPid()));
    return path;
}

bool writeScratch(const QByteArray &bytes)
{
    QFile f(scratchPath());
    // The result is true only when every byte was written. Otherwise the caller drops the input.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// What the import does with a sheet: the row count, then the cells of the first rows, as text
// and as dates.
void readWorkbook(Workbook *wb)
{
    if (!wb)
        return;
    // The caps bound the work whatever size the file claims: at most 4 sheets, rows 0–200 and 32
    // columns. A negative lastUsedRow reads no rows at all.
    const int sheets = std::min(wb->sheetCount(), 4);
    for (int s = 0; s < sheets; ++s) {
        if (!wb->selectSheet(s))
            continue;
        const int last = std::min(wb->lastUsedRow(), 200);
        for (int r = 0; r <= last; ++r) {
            for (int c = 0; c < 32; ++c) {
                const WorkbookCell cell = wb->cell(r, c);
                (void)cell.text();
                (void)cell.dateTime();
            }
        }
    }
}

void readWorkbookFile(const QByteArray &bytes,
                      std::unique_ptr<Workbook> (*opener)(const QString &, QString *, const WorkbookProgress &))
{
    if (!writeScratch(bytes))
        return;
    QString error;
    // The error text is ignored. A null workbook from a failed open makes readWorkbook return at
    // once.
    readWorkbook(opener(scratchPath(), &error, {}).get());
}

void readNode(const ReportNode &node, const fr3::FontSpec *parent)
{
    // Each node's font is resolved against its parent's, and the result is passed down to the
    // node's children. This exercises inheritance along the whole tree.
    const fr3::FontSpec font = fr3::font(node, parent);
    (void)fr3::memoText(node);
    (void)fr3::frameSides(node.attr(QStringLiteral("Frame.Typ")));
    (void)fr3::color(node.attr(QStringLiteral("Color")), Qt::transparent);
    (void)fr3::pictureBytes(node.attr(QStringLiteral("Picture.PropData")));
    (void)node.number(QStringLiteral("Left"));
    (void)node.integer(QStringLiteral("Tag"));
    (void)node.flag(QStringLiteral("Visible"), true);
    // The whole tree, as the engine and the designer walk it: the reader keeps it shallow enough.
    for (const ReportNode &child : node.children)
        readNode(child, &font);
}

void readTemplate(const QByteArray &bytes)
{
    const std::optional<Report> report = Report::fromXml(bytes);
    if (!report)
        return;
    (void)report->variables();
    (void)report->datasets();
    (void)report->pages();
    (void)report->doublePass();
    (void)report->scriptText();
    readNode(report->root(), nullptr);
    // What was read is written back as it came.
    (void)Report::fromXml(report->toXml());
}

// A host that knows every name: fields and variables are numbers or texts, functions give their
// first argument back, aggregates run over three rows.
class AnyHost final : public ExpressionHost
{
public:
    std::optional<QVariant> fieldValue(const QString &, const QString &field) override
    {
        // The name's length picks the type: "abc" gives 12.5 and "ab" gives the text "ab". This
        // way both numbers and texts reach the evaluator's operators.
        return field.size() % 2 ? QVariant(12.5) : QVariant(field);
    }
    std::optional<QVariant> variableValue(const QString &name) override
    {
        return name.size() % 2 ? QVariant(3) : QVariant(name);
    }
    std::optional<QVariant> callFunction(const QString &, const QVariantList &args) override
    {
        // With no arguments, value(0) returns an invalid QVariant.
        return args.value(0);
    }
    std::optional<QVariant> aggregate(Aggregate, const QString &,
                                      const std::function<std::optional<QVariant>(QString *)> &value,
                                      QString *error) override
    {
        // The row expression is evaluated three times, and the last value is returned. The first
        // failure returns nullopt, with whatever error the expression set.
        QVariant last;
        for (int row = 0; row < 3; ++row) {
            const auto v = value(error);
            if (!v)
                return std::nullopt;
            last = *v;
        }
        return last;
    }
};

void readExpression(const QByteArray &bytes)
{
    QString error;
    if (const auto e = Expression::parse(QString::fromUtf8(bytes), &error)) {
        AnyHost host;
        (void)e->evaluate(host, &error);
    }
}

void readRates(const QByteArray &bytes)
{
    const CbrParseResult result = parseCbrDaily(bytes);
    (void)cbrRateFor(result.rates, QStringLiteral("USD"));
}

} // namespace

QStringList targets()
{
    return {QStringLiteral("xls"),   QStringLiteral("xlsx"),      QStringLiteral("ods"), QStringLiteral("template"),
            QStringLiteral("rates"), QStringLiteral("expression")};
}

QByteArray zipFromEntries(const QByteArray &input)
{
    if (input.startsWith("PK"))
        return input;
    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    // A header starts the input or follows a newline, and any bytes before the first header are
    // dropped. For example, with "x\n@@ a\nB\n@@ b\nC", pos starts at the newline after "x" and
    // skips it. The name "a" runs up to the next newline, and the body "B" ends before "\n@@ ".
    // The last body runs to the end of the input.
    qsizetype pos = input.startsWith("@@ ") ? 0 : input.indexOf("\n@@ ");
    while (pos >= 0) {
        if (input.at(pos) == '\n')
            ++pos;
        const qsizetype nameEnd = input.indexOf('\n', pos);
        // A header line with no newline after it ends the loop without adding an entry.
        if (nameEnd < 0)
            break;
        const QString name = QString::fromUtf8(input.mid(pos + 3, nameEnd - pos - 3));
        const qsizetype next = input.indexOf("\n@@ ", nameEnd);
        const QByteArray body = input.mid(nameEnd + 1, next < 0 ? -1 : next - nameEnd - 1);
        QuaZipFile file(&zip);
        // Stored, not deflated: the run's time goes to the readers, not to zlib.
        if (!name.isEmpty() && file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, 0)) {
            file.write(body);
            file.close();
        }
        pos = next;
    }
    // The central directory is written on close, so out holds the finished archive only after this
    // call.
    zip.close();
    return out;
}

bool run(const QString &target, const QByteArray &input)
{
    // xls bytes are read as they are, while xlsx and ods first go through zipFromEntries.
    if (target == QLatin1String("xls"))
        readWorkbookFile(input, openXlsWorkbook);
    else if (target == QLatin1String("xlsx"))
        readWorkbookFile(zipFromEntries(input), openXlsxWorkbook);
    else if (target == QLatin1String("ods"))
        readWorkbookFile(zipFromEntries(input), openOdsWorkbook);
    else if (target == QLatin1String("template"))
        readTemplate(input);
    else if (target == QLatin1String("rates"))
        readRates(input);
    else if (target == QLatin1String("expression"))
        readExpression(input);
    else
        return false;
    // The result is true even when the reader rejected the input. Only an unknown target name
    // gives false.
    return true;
}

} // namespace fuzzdrivers
