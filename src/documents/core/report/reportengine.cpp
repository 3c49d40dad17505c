/*
 * Turns a report template into laid-out pages. Private implements ExpressionHost, so the
 * expressions inside "[...]" read fields at the dataset cursor, variables, host functions and
 * aggregates through it. prepare() runs pass(): for each template page, PageBands sorts the bands
 * by Top into nested blocks, runBlock walks the rows of each data band and moves the cursor,
 * printBand renders a band with renderBand and places it at curY, and a new page starts whenever a
 * band does not fit. After the pass, completePageCount evaluates the texts that read the page
 * count again, and finishPictures puts in the pictures decoded on background threads, in that
 * order.
 */
#include "reportengine.h"

#include "backgroundtasks.h"
#include "expression.h"
#include "formatting.h"
#include "objectstyle.h"
#include "reportedit.h"
#include "textlayout.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTime>

#include <unordered_map>

// Linear search for the first field whose name matches case-insensitively; -1 when none does.
// fieldValue caches the result per dataset and field.
int ReportDataTable::fieldIndex(const QString &field) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString HostFunction::name() const
{
    // Captures the identifier after a leading "function" or "procedure" keyword, so "function
    // Foo(a: Integer): String" yields "Foo". A declaration without the keyword is its own name,
    // trimmed. addFunction registers this name in lower case.
    static const QRegularExpression re(QStringLiteral("^\\s*(?:function|procedure)\\s+([\\w]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(declaration);
    return m.hasMatch() ? m.captured(1) : declaration.trimmed();
}

namespace {

// An expression as a problem names it: a long one by its beginning, so that the list of problems
// stays readable.
QString brief(const QString &expression)
{
    // Cut at 100 characters: a 150-character expression is shown as its first 100 characters plus
    // an ellipsis.
    return expression.size() > 100 ? expression.left(100) + QStringLiteral("…") : expression;
}

bool isType(const ReportNode &n, const char *t)
{
    // Exact, case-sensitive comparison with the element name.
    return n.type == QLatin1String(t);
}

bool isDataBand(const ReportNode &n)
{
    // The three data band types. parseBlock fixes which one it expects at each nesting level.
    return isType(n, "TfrxMasterData") || isType(n, "TfrxDetailData") || isType(n, "TfrxSubdetailData");
}

bool isBand(const ReportNode &n)
{
    // Band types the engine recognises. Any other child of a page is not treated as a band and is
    // ignored by PageBands.
    return n.type.startsWith(QLatin1String("Tfrx")) && (isDataBand(n) || isType(n, "TfrxReportTitle")
        || isType(n, "TfrxReportSummary") || isType(n, "TfrxPageHeader") || isType(n, "TfrxPageFooter")
        || isType(n, "TfrxHeader") || isType(n, "TfrxFooter") || isType(n, "TfrxGroupHeader")
        || isType(n, "TfrxGroupFooter") || isType(n, "TfrxChild") || isType(n, "TfrxColumnHeader")
        || isType(n, "TfrxColumnFooter") || isType(n, "TfrxOverlay"));
}

// One data band with what surrounds it in Top order: an optional header, group headers, the data
// band itself, nested detail blocks, group footers and an optional footer.
struct Block
{
    const ReportNode *header = nullptr;
    QList<const ReportNode *> groupHeaders; // outer to inner
    const ReportNode *data = nullptr;
    QList<Block> details;
    // Has the same size as groupHeaders after parsing; a level without a footer holds null.
    QList<const ReportNode *> groupFooters; // [level] pairs with groupHeaders[level]
    const ReportNode *footer = nullptr;
};

// Bands of one report page arranged by their Top into blocks of header, groups, data, details and
// footers.
struct PageBands
{
    // One pointer per kind. When a page has several bands of one kind, the last one in file order
    // wins, because each match overwrites the pointer.
    const ReportNode *title = nullptr, *summary = nullptr, *pageHeader = nullptr, *pageFooter = nullptr;
    QList<Block> masters;
    // Every band by its lower-case name, used for Child links and for aggregates. When two bands
    // share a name, the later one replaces the earlier.
    QHash<QString, const ReportNode *> byName;

    // Child, column and overlay bands never enter seq, so they print only when another band names
    // them as its Child.
    explicit PageBands(const ReportNode &page)
    {
        QList<const ReportNode *> seq;
        for (const ReportNode &c : page.children) {
            if (!isBand(c))
                continue;
            byName.insert(c.name().toLower(), &c);
            if (isType(c, "TfrxReportTitle"))
                title = &c;
            else if (isType(c, "TfrxReportSummary"))
                summary = &c;
            else if (isType(c, "TfrxPageHeader"))
                pageHeader = &c;
            else if (isType(c, "TfrxPageFooter"))
                pageFooter = &c;
            else if (isType(c, "TfrxHeader") || isType(c, "TfrxFooter") || isType(c, "TfrxGroupHeader")
                     || isType(c, "TfrxGroupFooter") || isDataBand(c))
                seq.append(&c);
        }
        // A stable sort, so bands with equal Top keep their file order.
        std::stable_sort(seq.begin(), seq.end(), [](const ReportNode *a, const ReportNode *b) {
            return a->number(QStringLiteral("Top")) < b->number(QStringLiteral("Top"));
        });
        // Blocks are parsed greedily from level 0. Where no master block can start, one element is
        // skipped. For example, Footer, Header, Master, Detail, Footer: the leading Footer fails
        // and is skipped, then Header, Master, Detail and the Footer form one block.
        qsizetype pos = 0;
        while (pos < seq.size()) {
            Block b;
            if (parseBlock(seq, pos, 0, b))
                masters.append(b);
            else
                ++pos; // a stray header or footer
        }
    }

    static const char *dataType(int level)
    {
        // Level 0 expects master data, level 1 detail data, and any deeper level subdetail data.
        return level == 0 ? "TfrxMasterData" : level == 1 ? "TfrxDetailData" : "TfrxSubdetailData";
    }

    // Works on a copy p and writes pos back only on success. It fails when no data band of the
    // level's type follows the optional header and group headers. In that case the caller keeps
    // its position and those bands are left for later parsing.
    static bool parseBlock(const QList<const ReportNode *> &seq, qsizetype &pos, int level, Block &b)
    {
        qsizetype p = pos;
        if (p < seq.size() && isType(*seq[p], "TfrxHeader"))
            b.header = seq[p++];
        while (p < seq.size() && isType(*seq[p], "TfrxGroupHeader"))
            b.groupHeaders.append(seq[p++]);
        if (p >= seq.size() || !isType(*seq[p], dataType(level)))
            return false;
        b.data = seq[p++];
        // Details are only parsed under master and detail blocks, so a subdetail block never has
        // nested blocks.
        if (level < 2) {
            for (;;) {
                Block d;
                qsizetype q = p;
                if (!parseBlock(seq, q, level + 1, d))
                    break;
                b.details.append(d);
                p = q;
            }
        }
        QList<const ReportNode *> footers;
        // Takes no more group footers than there are group headers. Any extra ones stay in seq,
        // for an enclosing block or to be skipped as strays.
        while (p < seq.size() && isType(*seq[p], "TfrxGroupFooter") && footers.size() < b.groupHeaders.size())
            footers.append(seq[p++]);
        // The first footer closes the innermost group.
        b.groupFooters.resize(b.groupHeaders.size());
        // The footers are stored in reverse. With group headers G0 (outer) and G1 (inner) and
        // footers Fa then Fb by Top, Fa goes to level 1 and Fb to level 0. With a single footer,
        // it goes to level 1 and level 0 stays null.
        for (qsizetype i = 0; i < footers.size(); ++i)
            b.groupFooters[b.groupHeaders.size() - 1 - i] = footers[i];
        // The block footer is only recognised after the group footers.
        if (p < seq.size() && isType(*seq[p], "TfrxFooter"))
            b.footer = seq[p++];
        pos = p;
        return true;
    }
};

// Which printed rows an aggregate covers. Whole covers all rows of the band. Block covers rows
// from 'from' onward, but only for dataBand. Page covers the rows printed since the current page
// started.
struct Scope
{
    enum Kind { Whole, Block, Page } kind = Whole;
    QString dataBand; // lower-case name of the data band aggregates default to
    int from = 0;     // first index into the band's printed rows
};

// A text that shows the page count, with what it needs to be evaluated again at the end.
struct Deferred
{
    const ReportNode *node = nullptr;
    fr3::FontSpec font;
    TextBox box;
    QHash<QString, int> cursor;
    int pageNo = 0, line = 0;
    Scope scope;
    int object = 0; // index in the band instance, then on the page
    int page = 0;
};

// How a picture fills its object's box.
struct PictureFit
{
    bool stretched = true, keepAspectRatio = true, center = false;

    // Stretched: the whole box, or, when the aspect ratio is kept and the image has a size, the
    // image scaled to fit inside the box. Not stretched: the image's own size converted to 96 dpi,
    // with each side clipped to the box separately. Centering moves it by half the unused space.
    QRectF operator()(const QImage &img, const QRectF &box) const
    {
        QSizeF size;
        if (stretched) {
            size = box.size();
            if (keepAspectRatio && img.width() > 0 && img.height() > 0)
                size = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
        } else {
            // dotsPerMeterX * 0.0254 gives dots per inch. A 600×300 image at 300 dpi becomes
            // 192×96 px. Images with no resolution count as 96 dpi.
            const double dpi = img.dotsPerMeterX() > 0 ? img.dotsPerMeterX() * 0.0254 : 96;
            size = QSizeF(img.width() * 96 / dpi, img.height() * 96 / dpi).boundedTo(box.size());
        }
        QPointF at = box.topLeft();
        if (center)
            at += QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2);
        return QRectF(at, size);
    }
};

// A picture still being decoded: placed with its box, fitted into it once decoded.
struct PendingPicture
{
    // Index of the task in the BackgroundTasks of this preparation.
    int decoding = 0;
    PictureFit fit;
    QRectF box;     // in the band
    QPointF origin; // of the band on the page
    int object = 0; // index in the band instance, then on the page
    int page = 0;
};

// One rendering of a band. place() moves its objects onto the page and turns instance indexes into
// page indexes.
struct BandInstance
{
    QList<PreparedObject> objects; // relative to the band's top left
    double height = 0;
    QList<Deferred> pageCountTexts;
    QList<PendingPicture> pictures;
};

} // namespace

// Fields above "One preparation" outlive a call of prepare(); the ones below are reset by pass()
// or prepare().
struct ReportEngine::Private : public ExpressionHost
{
    Report report;
    // Keys are lower case, as attachDataset stores them; table() lowercases the name it looks up.
    QHash<QString, std::shared_ptr<const ReportDataTable>> datasets; // by lower-case name
    // Lower-case dataset name to its current row. runBlock, aggregate and completePageCount set
    // it; fieldValue reads it.
    QHash<QString, int> cursor;
    QList<HostFunction> functions;
    QSet<QString> functionNames;
    std::function<std::optional<QVariant>(const QString &, const QVariantList &)> functionCallback;
    std::function<std::optional<QVariant>(const QString &)> valueCallback;
    std::function<std::function<QImage()>(const QString &, const QSize &)> pictureProvider;

    // Parsed expressions by exact text, failures included as null pointers, with their errors in
    // parseErrors. setReport is the only thing that clears them.
    QHash<QString, std::shared_ptr<const Expression>> expressions;
    QHash<QString, QString> parseErrors;
    // Key is the picture name plus printedSize, so the same picture at two sizes is decoded twice.
    // The value is the index of its task in decoding.
    QHash<QString, int> pictures; // name and size -> its decoding
    // Pictures are decoded on other threads while the pages are laid out.
    std::unique_ptr<BackgroundTasks<QImage>> decoding; // of one preparation
    QList<PendingPicture> pendingPictures;
    QList<ReportVariable> variables; // of the report, read once per preparation
    // Keyed by node pointers into the report, so setReport has to clear it.
    QHash<const ReportNode *, QImage> embedded;
    LineMeasure measure; // of one preparation

    // One preparation.
    PreparedReport result;
    // Messages already reported in this preparation; addProblem adds each message only once.
    QSet<QString> reported;
    // page and bands are valid only while runPage runs. bands points at a PageBands local to
    // runPage.
    const ReportNode *page = nullptr;
    PageBands *bands = nullptr;
    fr3::FontSpec pageFont;
    // contentBottom is the lowest y a band may reach: the bottom margin minus the height of the
    // page footer.
    double marginLeft = 0, marginTop = 0, contentBottom = 0, paperHeight = 0;
    double curY = 0;
    int pageNo = 0, totalPages = 0, line = 0;
    bool pageOpen = false;
    // Headers marked ReprintOnNewPage that are still open, outer first. startPage prints them
    // again under the page header.
    QList<const ReportNode *> reprint;
    // pageStart holds the length of each list in printed when the current page started, for
    // Page-scoped aggregates.
    QHash<QString, QList<int>> printed; // data band (lower case) -> dataset rows in print order
    QHash<QString, int> pageStart;
    Scope scope;
    // Texts that print the page count are evaluated again once the count is known.
    bool usedTotalPages = false;
    QList<Deferred> deferred;
    // Depth of report variables that are being evaluated inside one another.
    int variableDepth = 0;

    // ---- datasets

    QString datasetOf(const ReportNode &n) const
    {
        // Uses DataSetName, otherwise the report's name for the node's DataSet component.
        return reportedit::datasetName(report, n);
    }

    // Null when no dataset of that name, in any case, is attached.
    const ReportDataTable *table(const QString &name) const
    {
        const auto it = datasets.constFind(name.toLower());
        return it == datasets.constEnd() ? nullptr : it->get();
    }

    // ---- errors

    void addProblem(const QString &message)
    {
        // The same message is kept once per preparation, however many rows produce it.
        if (reported.contains(message))
            return;
        reported.insert(message);
        result.errors.append(message);
    }

    // ---- ExpressionHost

    // A dataset as expressions name it, with the fields found in it so far: every row asks again.
    struct DatasetRef
    {
        const ReportDataTable *table = nullptr;
        QString key; // lower case, as the cursor holds it
        QHash<QString, int> fields;
    };
    QHash<QString, DatasetRef> datasetRefs;

    // Returns nullopt, an evaluation error, when the dataset or the field is unknown. Returns an
    // invalid QVariant when the cursor is outside the table, as with cursor 0 on an empty dataset.
    // Refs are keyed by the exact spelling, so "Orders" and "orders" get separate refs to the same
    // table.
    std::optional<QVariant> fieldValue(const QString &dataset, const QString &field) override
    {
        auto ref = datasetRefs.find(dataset);
        if (ref == datasetRefs.end())
            ref = datasetRefs.insert(dataset, {table(dataset), dataset.toLower(), {}});
        const ReportDataTable *t = ref->table;
        if (!t)
            return std::nullopt;
        auto index = ref->fields.constFind(field);
        if (index == ref->fields.constEnd())
            index = ref->fields.insert(field, t->fieldIndex(field));
        const int f = *index;
        if (f < 0)
            return std::nullopt;
        // A dataset no block has positioned yet reads row 0.
        const int row = cursor.value(ref->key, 0);
        if (row < 0 || row >= t->rows.size())
            return QVariant();
        return t->rows.at(row).value(f);
    }

    // Resolution order: built-in names (page number, page count, line, date, time, copy name);
    // then the host's value callback; then the report's variables. A report variable's value is
    // parsed as an expression. When it fails, a problem is recorded and its raw text is the value.
    // An empty value gives an empty string.
    std::optional<QVariant> variableValue(const QString &rawName) override
    {
        const QString name = rawName.trimmed();
        const QString l = name.toLower();
        if (l == QLatin1String("page#") || l == QLatin1String("page"))
            return double(pageNo);
        if (l == QLatin1String("totalpages#") || l == QLatin1String("totalpages")) {
            usedTotalPages = true;
            // Zero during the pass. completePageCount sets the real count and evaluates the marked
            // texts again.
            return double(totalPages);
        }
        if (l == QLatin1String("line#") || l == QLatin1String("line"))
            return double(line);
        if (l == QLatin1String("date"))
            return QDate::currentDate();
        if (l == QLatin1String("time"))
            return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        if (l == QLatin1String("copyname#"))
            return QString();
        if (valueCallback)
            if (auto v = valueCallback(name))
                return v;
        for (const ReportVariable &v : std::as_const(variables)) {
            if (v.isCategory() || v.name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (v.value.trimmed().isEmpty())
                return QString();
            // A variable that refers to itself nests 17 levels, then fails; each enclosing level
            // then falls back to the raw text.
            if (variableDepth > 16)
                return std::nullopt;
            ++variableDepth;
            QString error;
            const auto e = parse(v.value, &error);
            std::optional<QVariant> r = e ? e->evaluate(*this, &error) : std::nullopt;
            --variableDepth;
            if (!r)
                addProblem(QStringLiteral("Переменная «%1» = %2: %3").arg(v.name, brief(v.value), error));
            return r ? r : std::optional<QVariant>(v.value);
        }
        return std::nullopt;
    }

    std::optional<QVariant> callFunction(const QString &name, const QVariantList &args) override
    {
        // Only names registered through addFunction, compared in lower case, reach the callback.
        // The callback may also decline with nullopt.
        if (!functionCallback || !functionNames.contains(name.toLower()))
            return std::nullopt;
        return functionCallback(name, args);
    }

    // Resolves the band: the given name, or the data band of the current scope. It must be a data
    // band of the current page. The method walks that band's printed rows from a start chosen by
    // the scope, moves the dataset's cursor to each row, and evaluates value there. The cursor is
    // restored afterwards, also on failure. With printed rows [0,1,2,3] and a Block scope starting
    // at 2, only rows 2 and 3 count.
    std::optional<QVariant> aggregate(Aggregate kind, const QString &bandName,
                                      const std::function<std::optional<QVariant>(QString *)> &value,
                                      QString *error) override
    {
        const QString band = bandName.isEmpty() ? scope.dataBand : bandName.toLower();
        const ReportNode *node = bands ? bands->byName.value(band) : nullptr;
        if (!node || !isDataBand(*node)) {
            *error = QStringLiteral("Нет бэнда данных ") + (bandName.isEmpty() ? QStringLiteral("для итога") : bandName);
            return std::nullopt;
        }
        const QList<int> &rows = printed[band];
        int from = 0;
        // Block scope narrows only its own data band. Page scope narrows any band. Whole scope,
        // and Block scope with another band, start at row 0.
        if (band == scope.dataBand && scope.kind == Scope::Block)
            from = scope.from;
        else if (scope.kind == Scope::Page)
            from = pageStart.value(band, 0);
        const QString ds = datasetOf(*node).toLower();
        const int saved = cursor.value(ds, 0);
        double sum = 0, best = 0;
        int count = 0;
        QVariant bestValue;
        bool failed = false;
        for (int i = from; i < rows.size() && !failed; ++i) {
            cursor[ds] = rows.at(i);
            const auto v = value(error);
            if (!v) {
                failed = true;
                break;
            }
            // Count needs only that the value evaluates; it does not have to be a number.
            if (kind == Aggregate::Count) {
                ++count;
                continue;
            }
            const auto n = reportformat::toNumber(*v);
            if (!n) {
                *error = QStringLiteral("Не число: ") + reportformat::toText(*v);
                failed = true;
                break;
            }
            // The first value seeds best; on ties the earlier value is kept. Sum is collected for
            // every kind but returned only for Sum and Avg.
            if (count == 0 || (kind == Aggregate::Min && *n < best) || (kind == Aggregate::Max && *n > best)) {
                best = *n;
                bestValue = *v;
            }
            sum += *n;
            ++count;
        }
        cursor[ds] = saved;
        if (failed)
            return std::nullopt;
        switch (kind) {
        case Aggregate::Sum:
            return sum;
        case Aggregate::Avg:
            // With no rows in range, Avg, Min and Max give 0.
            return count ? sum / count : 0.0;
        case Aggregate::Count:
            return double(count);
        case Aggregate::Min:
        case Aggregate::Max:
            return count ? QVariant(best) : QVariant(0.0);
        }
        return std::nullopt;
    }

    std::shared_ptr<const Expression> parse(const QString &text, QString *error)
    {
        // A cached failure still reports its stored error to the caller.
        if (const auto it = expressions.constFind(text); it != expressions.constEnd()) {
            if (!*it && error)
                *error = parseErrors.value(text);
            return *it;
        }
        QString e;
        auto parsed = Expression::parse(text, &e);
        expressions.insert(text, parsed);
        if (!parsed)
            parseErrors.insert(text, e);
        if (error)
            *error = e;
        return parsed;
    }

    // ---- texts

    // A "[...]" taken apart once: the expression, its format tag, its parsed form.
    struct Bracket
    {
        QString expr, kind, format;
        bool variable = false; // the whole text names a variable, spaces and all
        std::shared_ptr<const Expression> parsed;
        QString error;
    };
    QHash<QString, Bracket> brackets;

    // Splits off a trailing format tag: "Price #n%2.2f" gives expr "Price", kind "n", format
    // "%2.2f". The tag is kept in the expression when the text before it ends with a quote. An
    // expression with a space that equals a report variable's name is looked up by name rather
    // than parsed. Results are cached by the raw inner text until the next pass.
    const Bracket &bracket(const QString &inner)
    {
        auto it = brackets.find(inner);
        if (it != brackets.end())
            return *it;
        Bracket b;
        b.expr = inner.trimmed();
        // Group 1 is the expression, which ends in a non-space. Group 2 is one letter n, d or b,
        // in either case. Group 3 is the format string, up to the end of the text.
        static const QRegularExpression tag(QStringLiteral("^(.*\\S)\\s+#([nNdDbB])(.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
        if (b.expr.contains(QLatin1Char('#'))) {
            if (const auto m = tag.match(b.expr); m.hasMatch() && !m.captured(1).endsWith(QLatin1Char('\''))) {
                b.expr = m.captured(1);
                b.kind = m.captured(2).toLower();
                b.format = m.captured(3);
            }
        }
        if (b.expr.contains(QLatin1Char(' ')))
            for (const ReportVariable &rv : std::as_const(variables))
                if (!rv.isCategory() && rv.name.compare(b.expr, Qt::CaseInsensitive) == 0)
                    b.variable = true;
        if (!b.variable)
            b.parsed = parse(b.expr, &b.error);
        return *brackets.insert(inner, b);
    }

    // How an object shows values: DisplayFormat and HideZeros, read once.
    struct Display
    {
        QString kind, format;
        QChar decimal = reportformat::DecimalSeparator, thousands = reportformat::ThousandSeparator;
        bool hideZeros = false;
        QChar open = QLatin1Char('['), close = QLatin1Char(']'); // ExpressionDelimiters
    };
    QHash<const ReportNode *, Display> displays;

    // Cached per node for the preparation. The Kind maps to n, d or b, or to nothing for other
    // kinds. A separator attribute that is present but empty gives a null QChar.
    // ExpressionDelimiters counts only in the form "x,y": "<,>" makes '<' open and '>' close.
    const Display &display(const ReportNode &obj)
    {
        auto it = displays.find(&obj);
        if (it != displays.end())
            return *it;
        Display d;
        const QString k = obj.attr(QStringLiteral("DisplayFormat.Kind"));
        d.format = obj.attr(QStringLiteral("DisplayFormat.FormatStr"));
        d.kind = k == QLatin1String("fkNumeric") ? QStringLiteral("n")
            : k == QLatin1String("fkDateTime") ? QStringLiteral("d")
            : k == QLatin1String("fkBoolean")  ? QStringLiteral("b")
                                               : QString();
        if (obj.has(QStringLiteral("DisplayFormat.DecimalSeparator"))) {
            const QString s = obj.attr(QStringLiteral("DisplayFormat.DecimalSeparator"));
            d.decimal = s.isEmpty() ? QChar() : s.at(0);
        }
        if (obj.has(QStringLiteral("DisplayFormat.ThousandSeparator"))) {
            const QString s = obj.attr(QStringLiteral("DisplayFormat.ThousandSeparator"));
            d.thousands = s.isEmpty() ? QChar() : s.at(0);
        }
        d.hideZeros = obj.flag(QStringLiteral("HideZeros"), false);
        const QString delimiters = obj.attr(QStringLiteral("ExpressionDelimiters"));
        if (delimiters.size() == 3 && delimiters.at(1) == QLatin1Char(',')) {
            d.open = delimiters.at(0);
            d.close = delimiters.at(2);
        }
        return *displays.insert(&obj, d);
    }

    // The value of one "[...]" as text; nullopt when it cannot be evaluated.
    std::optional<QString> evaluateBracket(const QString &inner, const ReportNode &obj, QVariant *value)
    {
        const Bracket &b = bracket(inner);
        std::optional<QVariant> v;
        QString error = b.error;
        if (b.variable)
            v = variableValue(b.expr);
        else if (b.parsed)
            v = b.parsed->evaluate(*this, &error);
        if (!v) {
            addProblem(QStringLiteral("%1: [%2]: %3").arg(obj.name(), brief(inner), error.isEmpty() ? QStringLiteral("ошибка") : error));
            return std::nullopt;
        }
        if (value)
            *value = *v;
        const Display &d = display(obj);
        const QString &kind = b.kind.isEmpty() ? d.kind : b.kind;
        const QString &fmt = b.kind.isEmpty() ? d.format : b.format;
        const QChar decimal = b.kind.isEmpty() ? d.decimal : reportformat::DecimalSeparator;
        const QChar thousands = b.kind.isEmpty() ? d.thousands : reportformat::ThousandSeparator;
        if (d.hideZeros && reportformat::isNumber(*v) && v->toDouble() == 0)
            return QString();
        // The number path is also taken for a value that is not a number when the bracket itself
        // is tagged #n, as long as the value converts.
        if (kind == QLatin1String("n") && !fmt.isEmpty() && (reportformat::isNumber(*v) || b.kind == QLatin1String("n"))) {
            const auto n = reportformat::toNumber(*v);
            if (n) {
                if (fmt.startsWith(QLatin1Char('%'))) {
                    if (const auto s = reportformat::format(fmt, *n, decimal, thousands))
                        return *s;
                } else {
                    return reportformat::formatFloat(fmt, *n, decimal, thousands);
                }
            }
        } else if (kind == QLatin1String("d") && !fmt.isEmpty()) {
            if (const auto dt = reportformat::toDateTime(*v))
                return reportformat::formatDateTime(fmt, *dt);
        } else if (kind == QLatin1String("b") && v->typeId() == QMetaType::Bool) {
            // A format "A,B" prints A for false and B for true. Any other number of parts falls
            // back to plain text.
            const QStringList names = fmt.split(QLatin1Char(','));
            if (names.size() == 2)
                return names.at(v->toBool() ? 1 : 0);
        }
        return reportformat::toText(*v);
    }

    // Replaces each "[...]" with its value; value gets the single value when the text is one
    // expression and nothing else.
    QString expand(const QString &text, const ReportNode &obj, QVariant *value)
    {
        // Texts without the open delimiter are returned unchanged and leave value untouched.
        const QChar open = display(obj).open, close = display(obj).close;
        if (!text.contains(open))
            return text;
        QString out;
        int expressionsFound = 0;
        bool literalText = false;
        QVariant single;
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype start = text.indexOf(open, i);
            if (start < 0) {
                out += text.mid(i);
                literalText = literalText || !text.mid(i).trimmed().isEmpty();
                break;
            }
            out += text.mid(i, start - i);
            literalText = literalText || !text.mid(i, start - i).trimmed().isEmpty();
            // The matching close, past nested brackets and quoted strings.
            int depth = 0;
            QChar quote;
            qsizetype end = -1;
            for (qsizetype k = start; k < text.size(); ++k) {
                const QChar c = text.at(k);
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == QLatin1Char('\'')) {
                    quote = c;
                } else if (c == open) {
                    ++depth;
                } else if (c == close && --depth == 0) {
                    end = k;
                    break;
                }
            }
            // An open delimiter without a matching close is copied, with the rest of the text, as
            // it is.
            if (end < 0) {
                out += text.mid(start);
                break;
            }
            const QString inner = text.mid(start + 1, end - start - 1);
            QVariant v;
            if (const auto s = evaluateBracket(inner, obj, &v)) {
                out += *s;
                single = v;
            } else {
                // A bracket that fails is kept verbatim in the output; the problem has already
                // been recorded by evaluateBracket.
                out += text.mid(start, end - start + 1);
            }
            ++expressionsFound;
            i = end + 1;
        }
        // value is set only for exactly one bracket and no non-blank literal text. "[Sum]" sets it
        // and "Total: [Sum]" does not. If that one bracket failed, value becomes an invalid
        // QVariant.
        if (value && expressionsFound == 1 && !literalText)
            *value = single;
        return out;
    }

    // ---- objects

    // What an object of the template says about itself, read once per preparation.
    struct ObjectSpec
    {
        enum Kind { Skip, Memo, Rich, Line, Shape, Picture } kind = Skip;
        PreparedObject proto; // kind, name, rect, frame, fill, font, alignment
        fr3::FontSpec font;
        TextBox box;
        enum Stretch { Fixed, Actual, Max } stretch = Fixed;
        bool expressions = true, html = false;
        QString text; // a memo's text, or the RTF of a rich text
        // A picture: the field naming it, the size it needs at 300 dpi, and how it fits its box.
        QString dataset, dataField, printedSize;
        QSize printed;
        PictureFit fit;
    };
    // Node-based, so that a band's items keep pointing at their specs while others are added.
    std::unordered_map<const ReportNode *, ObjectSpec> specs;

    // What a band says about itself, read once per preparation: every row prints it again.
    struct BandSpec
    {
        fr3::FontSpec font;
        double height = 0, left = 0;
        bool stretched = false;
    };
    QHash<const ReportNode *, BandSpec> bandSpecs;

    // The band's font inherits from the page font. It is cached per node until the next pass.
    const BandSpec &bandSpec(const ReportNode &band)
    {
        auto it = bandSpecs.find(&band);
        if (it != bandSpecs.end())
            return *it;
        BandSpec b;
        b.font = fr3::font(band, &pageFont);
        b.height = band.number(QStringLiteral("Height"));
        b.left = band.number(QStringLiteral("Left"));
        b.stretched = band.flag(QStringLiteral("Stretched"), false);
        return *bandSpecs.insert(&band, b);
    }

    // The kind comes from the element type; invisible objects and unknown types stay Skip. The
    // spec is cached per node, so the band font from the first call applies for the rest of the
    // preparation.
    const ObjectSpec &spec(const ReportNode &o, const fr3::FontSpec &bandFont)
    {
        auto it = specs.find(&o);
        if (it != specs.end())
            return it->second;
        ObjectSpec sp;
        PreparedObject &p = sp.proto;
        p.name = o.name();
        p.rect = QRectF(o.number(QStringLiteral("Left")), o.number(QStringLiteral("Top")), o.number(QStringLiteral("Width")),
                        o.number(QStringLiteral("Height")));
        const bool visible = o.flag(QStringLiteral("Visible"), true);
        if (!visible) {
            sp.kind = ObjectSpec::Skip;
        } else if (isType(o, "TfrxMemoView") || isType(o, "TfrxSysMemoView") || isType(o, "TfrxRichView")) {
            sp.kind = isType(o, "TfrxRichView") ? ObjectSpec::Rich : ObjectSpec::Memo;
            sp.font = fr3::font(o, &bandFont);
            p.kind = PreparedObject::Text;
            p.font = sp.font.font;
            p.textColor = sp.font.color;
            fr3::applyFrame(o, p);
            sp.box = fr3::textBox(o);
            p.alignment = sp.box.alignment;
            const QString stretch = o.attr(QStringLiteral("StretchMode"));
            // smActualHeight and smDelayed both fit the text exactly, smMaxHeight grows to fill
            // the band, and any other mode keeps the template height.
            sp.stretch = stretch == QLatin1String("smActualHeight") || stretch == QLatin1String("smDelayed") ? ObjectSpec::Actual
                : stretch == QLatin1String("smMaxHeight")                                                   ? ObjectSpec::Max
                                                                                                            : ObjectSpec::Fixed;
            sp.expressions = o.flag(QStringLiteral("AllowExpressions"), true);
            sp.html = o.flag(QStringLiteral("AllowHTMLTags"), false);
            if (sp.kind == ObjectSpec::Rich) {
                sp.text = o.attr(QStringLiteral("RichEdit.Text"));
                if (sp.text.isEmpty() && o.has(QStringLiteral("PropData"))) {
                    // RTF stored in hex PropData, taken from the first "{\rtf" through the last
                    // '}'.
                    const QByteArray raw = QByteArray::fromHex(o.attr(QStringLiteral("PropData")).toLatin1());
                    const qsizetype at = raw.indexOf("{\\rtf");
                    if (at >= 0)
                        sp.text = QString::fromLatin1(raw.mid(at, raw.lastIndexOf('}') - at + 1));
                }
            } else {
                sp.text = fr3::memoText(o);
                const QString field = o.attr(QStringLiteral("DataField"));
                // A memo with no text but a DataField prints that field through a generated
                // expression, for example [<Orders."Name">].
                if (sp.text.isEmpty() && !field.isEmpty())
                    sp.text = QStringLiteral("[<%1.\"%2\">]").arg(datasetOf(o), field);
            }
        } else if (isType(o, "TfrxLineView")) {
            sp.kind = ObjectSpec::Line;
            p.kind = PreparedObject::Line;
            p.frameWidth = o.number(QStringLiteral("Frame.Width"), 1);
            p.frameColor = fr3::color(o.attr(QStringLiteral("Frame.Color")), Qt::black);
        } else if (isType(o, "TfrxShapeView")) {
            sp.kind = ObjectSpec::Shape;
            fr3::applyFrame(o, p);
            p.frameSides = 15;
            p.kind = o.attr(QStringLiteral("Shape")) == QLatin1String("skEllipse") ? PreparedObject::Ellipse
                                                                                  : PreparedObject::Rectangle;
        } else if (isType(o, "TfrxPictureView")) {
            sp.kind = ObjectSpec::Picture;
            p.kind = PreparedObject::Picture;
            fr3::applyFrame(o, p);
            if (o.has(QStringLiteral("DataField"))) {
                sp.dataset = datasetOf(o);
                sp.dataField = o.attr(QStringLiteral("DataField"));
                // The size the picture needs at 300 dpi: a 96×48 px box asks for 300×150.
                // printedSize then becomes "/300x150" and is appended to the picture cache key.
                sp.printed = (p.rect.size() * (300.0 / 96.0)).toSize();
                sp.printedSize = QLatin1Char('/') + QString::number(sp.printed.width()) + QLatin1Char('x')
                    + QString::number(sp.printed.height());
            }
            sp.fit.stretched = o.flag(QStringLiteral("Stretched"), true);
            sp.fit.keepAspectRatio = o.flag(QStringLiteral("KeepAspectRatio"), true);
            sp.fit.center = o.flag(QStringLiteral("Center"), false);
        }
        return specs.emplace(&o, std::move(sp)).first->second;
    }

    // Rich texts expand each span on its own, so a bracket that crosses spans has no match in
    // either part and stays literal. value is set only for plain and HTML memos. plain receives
    // the text after expansion.
    RichText richTextOf(const ReportNode &o, const ObjectSpec &sp, QString *plain, QVariant *value)
    {
        if (sp.kind == ObjectSpec::Rich) {
            RichText r = RichText::fromRtf(sp.text, sp.font.font, sp.font.color);
            if (sp.expressions && r.text.contains(QLatin1Char('['))) {
                RichText e;
                e.alignment = r.alignment;
                for (const TextSpan &s : r.spans) {
                    const QString t = expand(r.text.mid(s.start, s.length), o, nullptr);
                    e.spans.append({e.text.size(), t.size(), s.font, s.color, s.script});
                    e.text += t;
                }
                r = e;
            }
            *plain = r.plainText();
            return r;
        }
        const QString text = sp.expressions ? expand(sp.text, o, value) : sp.text;
        *plain = text;
        if (sp.html)
            return RichText::fromHtmlTags(text, sp.font.font, sp.font.color);
        return RichText::plain(text, sp.font.font, sp.font.color);
    }

    // The picture an object shows: at hand (embedded in the template), or the index of its
    // decoding; neither when there is none.
    struct Picture
    {
        QImage image;
        int decoding = -1;
    };

    // A picture bound to a field takes its name from the field at the current row. A missing field
    // is reported. An empty name, or no provider, gives no picture. Each name and size is
    // scheduled for decoding once per preparation. Embedded pictures are decoded once per node and
    // kept until setReport; a failed decode gives a null image.
    Picture pictureOf(const ReportNode &o, const ObjectSpec &sp)
    {
        if (!sp.dataField.isNull()) {
            const auto v = fieldValue(sp.dataset, sp.dataField);
            if (!v) {
                addProblem(QStringLiteral("%1: нет поля %2").arg(sp.proto.name, sp.dataField));
                return {};
            }
            const QString name = reportformat::toText(*v).trimmed();
            if (name.isEmpty() || !pictureProvider)
                return {};
            const QString key = name + sp.printedSize;
            auto it = pictures.constFind(key);
            if (it == pictures.constEnd()) {
                if (!decoding)
                    decoding = std::make_unique<BackgroundTasks<QImage>>(qBound(1, QThread::idealThreadCount() - 1, 4));
                it = pictures.insert(key, decoding->add(pictureProvider(name, sp.printed)));
            }
            return {{}, *it};
        }
        auto it = embedded.find(&o);
        if (it == embedded.end())
            it = embedded.insert(&o, QImage::fromData(fr3::pictureBytes(o.attr(QStringLiteral("Picture.PropData")))));
        return {*it, -1};
    }

    // Puts the decoded pictures on their pages. One that could not be decoded is left out, as a
    // missing picture is.
    void finishPictures()
    {
        bool missing = false;
        for (const PendingPicture &pic : std::as_const(pendingPictures)) {
            // Page and object indexes stay valid because removal waits until every pending picture
            // has been filled in.
            PreparedObject &o = result.pages[pic.page].objects[pic.object];
            o.image = decoding->result(pic.decoding);
            if (o.image.isNull())
                missing = true;
            else
                o.rect = pic.fit(o.image, pic.box).translated(pic.origin);
        }
        if (missing)
            for (PreparedPage &page : result.pages)
                page.objects.removeIf([](const PreparedObject &o) { return o.kind == PreparedObject::Picture && o.image.isNull(); });
        pendingPictures.clear();
        pictures.clear();
        decoding.reset();
    }

    // Builds an item for each visible object: texts are laid out and may stretch, and pictures are
    // looked up. Objects below a grown one are shifted down, the band height is settled, and then
    // the prepared objects are produced in order of top.
    BandInstance renderBand(const ReportNode &band)
    {
        BandInstance inst;
        const BandSpec &bs = bandSpec(band);
        const fr3::FontSpec &bandFont = bs.font;
        const double bandHeight = bs.height;
        struct Item
        {
            const ReportNode *node = nullptr;
            const ObjectSpec *spec = nullptr;
            PreparedObject object;
            TextBox box;
            LaidOutText laid;
            double top = 0, height = 0, growth = 0, shift = 0;
            bool maxHeight = false, text = false, pageCount = false;
            int decoding = -1; // of a picture not yet at hand
            fr3::FontSpec font;
        };
        QList<Item> items;
        items.reserve(qsizetype(band.children.size()));
        for (const ReportNode &o : band.children) {
            const ObjectSpec &sp = spec(o, bandFont);
            if (sp.kind == ObjectSpec::Skip)
                continue;
            Item it;
            it.node = &o;
            it.spec = &sp;
            it.object = sp.proto;
            it.top = sp.proto.rect.top();
            it.height = sp.proto.rect.height();
            PreparedObject &p = it.object;
            if (sp.kind == ObjectSpec::Memo || sp.kind == ObjectSpec::Rich) {
                // Cleared per text, so pageCount tells whether this text read the page count.
                usedTotalPages = false;
                const RichText rich = richTextOf(o, sp, &p.text, &p.value);
                it.pageCount = usedTotalPages;
                it.font = sp.font;
                it.box = sp.box;
                it.laid = layoutText(rich, it.box, &measure);
                it.text = true;
                if (sp.stretch == ObjectSpec::Actual) {
                    // Actual height can also shrink the object: a 20 px box with 50 px of text
                    // grows by 30, and one with 10 px shrinks by 10. Shifts use only positive
                    // growth, so nothing moves up.
                    it.growth = it.laid.height - it.height;
                    it.height = it.laid.height;
                } else if (sp.stretch == ObjectSpec::Max) {
                    it.maxHeight = true;
                    it.growth = qMax(0.0, it.laid.height - it.height);
                    it.height = qMax(it.height, it.laid.height);
                }
            } else if (sp.kind == ObjectSpec::Picture) {
                Picture picture = pictureOf(o, sp);
                p.image = std::move(picture.image);
                it.decoding = picture.decoding;
            }
            items.append(std::move(it));
        }
        // Objects below a grown object move down with it.
        std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.top < b.top; });
        for (qsizetype i = 0; i < items.size(); ++i) {
            Item &o = items[i];
            const QRectF r = o.object.rect;
            for (qsizetype k = 0; k < i; ++k) {
                const Item &a = items[k];
                const QRectF ar = a.object.rect;
                // An earlier object counts when its bottom is within 0.5 px above this item's top
                // and it overlaps horizontally by more than 0.5 px. Shifts chain: A grows 30, B
                // under A grows 10, and C under B moves 40.
                const bool below = ar.bottom() <= r.top() + 0.5;
                const bool overlaps = ar.left() < r.right() - 0.5 && ar.right() > r.left() + 0.5;
                if (below && overlaps)
                    o.shift = qMax(o.shift, a.shift + qMax(0.0, a.growth));
            }
        }
        // Only a Stretched band grows, and it never becomes shorter than its Height.
        double height = bandHeight;
        if (bs.stretched)
            for (const Item &o : items)
                height = qMax(height, o.top + o.shift + o.height);
        inst.objects.reserve(items.size());
        for (Item &o : items) {
            PreparedObject &p = o.object;
            const double top = o.top + o.shift;
            double h = o.height;
            // Max-height objects extend down to the band's final bottom.
            if (o.maxHeight)
                h = qMax(h, height - top);
            p.rect = QRectF(p.rect.left(), top, p.rect.width(), h);
            if (o.text) {
                alignVertically(o.laid, o.box, h);
                p.fragments = std::move(o.laid.fragments);
                if (o.pageCount)
                    inst.pageCountTexts.append({o.node, o.font, o.box, cursor, pageNo, line, scope, int(inst.objects.size()), 0});
            } else if (p.kind == PreparedObject::Line) {
                p.line = QLineF(p.rect.topLeft(), p.rect.topLeft() + QPointF(p.rect.width(), p.rect.height()));
            } else if (p.kind == PreparedObject::Picture) {
                // The frame becomes a separate rectangle placed before the picture. The picture
                // itself is drawn without frame or fill.
                if (p.frameSides) {
                    PreparedObject frame = p;
                    frame.kind = PreparedObject::Rectangle;
                    frame.image = {};
                    inst.objects.append(frame);
                    p.frameSides = 0;
                }
                p.fill = QColor();
                if (o.decoding >= 0) {
                    // A picture still decoding keeps its unfitted box until finishPictures fits
                    // it. The index counts the frame already appended.
                    inst.pictures.append({o.decoding, o.spec->fit, p.rect, {}, int(inst.objects.size()), 0});
                } else {
                    // An embedded picture that did not decode is left out entirely.
                    if (p.image.isNull())
                        continue;
                    p.rect = o.spec->fit(p.image, p.rect);
                }
            }
            inst.objects.append(std::move(p));
        }
        inst.height = height;
        return inst;
    }

    // ---- pages

    void place(const ReportNode &band, BandInstance &&inst)
    {
        // Needs an open page. Objects move to the left margin plus the band's Left, at curY.
        // Deferred texts and pending pictures are shifted by the number of objects already on the
        // page.
        PreparedPage &pg = result.pages.last();
        const QPointF origin(marginLeft + bandSpec(band).left, curY);
        for (Deferred d : inst.pageCountTexts) {
            d.object += int(pg.objects.size());
            d.page = int(result.pages.size()) - 1;
            deferred.append(std::move(d));
        }
        for (PendingPicture pic : inst.pictures) {
            pic.object += int(pg.objects.size());
            pic.page = int(result.pages.size()) - 1;
            pic.origin = origin;
            pendingPictures.append(pic);
        }
        for (PreparedObject &o : inst.objects) {
            o.rect.translate(origin);
            o.line.translate(origin);
            pg.objects.append(std::move(o));
        }
        // curY advances by the rendered height, which may exceed the template height when the band
        // is stretched.
        curY += inst.height;
    }

    void startPage()
    {
        PreparedPage pg;
        // Paper size in mm, 210×297 when not given. Landscape swaps the sides only when the width
        // is the smaller one.
        double w = page->number(QStringLiteral("PaperWidth"), 210), h = page->number(QStringLiteral("PaperHeight"), 297);
        if (page->attr(QStringLiteral("Orientation")) == QLatin1String("poLandscape") && w < h)
            std::swap(w, h);
        pg.size = QSizeF(w * fr3::PixelsPerMm, h * fr3::PixelsPerMm);
        paperHeight = pg.size.height();
        result.pages.append(pg);
        ++pageNo;
        pageOpen = true;
        marginLeft = page->number(QStringLiteral("LeftMargin"), 10) * fr3::PixelsPerMm;
        marginTop = page->number(QStringLiteral("TopMargin"), 10) * fr3::PixelsPerMm;
        const double footer = bands->pageFooter ? bands->pageFooter->number(QStringLiteral("Height")) : 0;
        // The page footer's template Height is reserved, not its rendered height.
        contentBottom = paperHeight - page->number(QStringLiteral("BottomMargin"), 10) * fr3::PixelsPerMm - footer;
        curY = marginTop;
        // A snapshot of how many rows each band has printed, so Page-scoped aggregates count only
        // this page.
        for (auto it = printed.cbegin(); it != printed.cend(); ++it)
            pageStart[it.key()] = int(it.value().size());
        const bool first = pageNo == 1 || result.pages.size() == 1;
        if (bands->pageHeader && (!first || bands->pageHeader->flag(QStringLiteral("PrintOnFirstPage"), true)))
            printFixed(*bands->pageHeader, {Scope::Page, {}, 0});
        // Open headers are printed again in the scope active when the break happened.
        for (const ReportNode *h : std::as_const(reprint))
            printFixed(*h, scope);
    }

    void endPage()
    {
        // Repeated calls do nothing until startPage opens a new page.
        if (!pageOpen)
            return;
        if (bands->pageFooter) {
            const bool first = result.pages.size() == 1;
            if (!first || bands->pageFooter->flag(QStringLiteral("PrintOnFirstPage"), true)) {
                const Scope saved = scope;
                scope = {Scope::Page, {}, 0};
                // The footer is placed at contentBottom, just above the bottom margin, in Page
                // scope.
                curY = contentBottom;
                place(*bands->pageFooter, renderBand(*bands->pageFooter));
                scope = saved;
            }
        }
        pageOpen = false;
    }

    // A band printed where the cursor is, with no page break (page header, repeated headers).
    void printFixed(const ReportNode &band, const Scope &s)
    {
        // Printed without a fit check, so it can run past contentBottom.
        const Scope saved = scope;
        scope = s;
        place(band, renderBand(band));
        printChild(band, s);
        scope = saved;
    }

    void printChild(const ReportNode &band, const Scope &s)
    {
        const QString child = band.attr(QStringLiteral("Child"));
        if (child.isEmpty())
            return;
        // The child is looked up by name on the same page; a band naming itself is ignored. The
        // child goes through printBand, so it may start a new page.
        if (const ReportNode *c = bands->byName.value(child.toLower()); c && c != &band)
            printBand(*c, s);
    }

    void printBand(const ReportNode &band, const Scope &s)
    {
        // An invisible band also skips its child.
        if (!band.flag(QStringLiteral("Visible"), true))
            return;
        const Scope saved = scope;
        scope = s;
        const double top = marginTop;
        // StartNewPage breaks only when something is already on the page, meaning curY is more
        // than 1 px below the top margin.
        if (band.flag(QStringLiteral("StartNewPage"), false) && curY > top + 1) {
            endPage();
            startPage();
        }
        BandInstance inst = renderBand(band);
        // A band that does not fit moves to a new page, unless the page is still empty; then it is
        // printed even if it overflows.
        if (curY + inst.height > contentBottom + 0.01 && curY > top + 0.01) {
            endPage();
            startPage();
            // The band may show the page number: render it on its page.
            inst = renderBand(band);
        }
        place(band, std::move(inst));
        printChild(band, s);
        scope = saved;
    }

    // A header never ends a page alone: it needs room for itself and the first row after it.
    void keepWithFirstRow(const ReportNode &header, const ReportNode &data)
    {
        // Uses the template heights of both bands, not their stretched heights.
        const double need = header.number(QStringLiteral("Height")) + data.number(QStringLiteral("Height"));
        if (curY + need > contentBottom + 0.01 && curY > marginTop + 0.01) {
            endPage();
            startPage();
        }
    }

    int rowCount(const ReportNode &data)
    {
        const QString ds = datasetOf(data);
        // Without a dataset, the band prints RowCount times, once by default.
        if (ds.isEmpty())
            return data.integer(QStringLiteral("RowCount"), 1);
        const ReportDataTable *t = table(ds);
        if (!t) {
            // An unknown dataset is reported and treated as empty.
            addProblem(QStringLiteral("%1: нет набора данных «%2»").arg(data.name(), ds));
            return 0;
        }
        return int(t->rows.size());
    }

    QString groupValue(const ReportNode &g)
    {
        QString cond = g.attr(QStringLiteral("Condition")).trimmed();
        // An empty condition gives an empty value, so that group never changes. A condition that
        // fails also gives an empty value.
        if (cond.isEmpty())
            return {};
        QString error;
        const auto e = parse(cond, &error);
        const auto v = e ? e->evaluate(*this, &error) : std::nullopt;
        if (!v) {
            addProblem(QStringLiteral("%1: условие %2: %3").arg(g.name(), brief(cond), error));
            return {};
        }
        return reportformat::toText(*v);
    }

    // Prints the header, then for each row opens and closes groups, prints the data band and runs
    // the detail blocks, and finally prints the closing group footers and the footer. A block with
    // no rows prints nothing unless PrintIfDetailEmpty is set; then its header and footer print
    // around no rows.
    void runBlock(const Block &b)
    {
        const QString dataName = b.data->name().toLower();
        const QString ds = datasetOf(*b.data).toLower();
        const int rows = rowCount(*b.data);
        if (rows == 0 && !b.data->flag(QStringLiteral("PrintIfDetailEmpty"), false))
            return;
        const int blockStart = int(printed[dataName].size());
        const Scope blockScope{Scope::Block, dataName, blockStart};
        // reprint is cut back to this length when the block ends, so its headers stop repeating.
        const qsizetype reprintMark = reprint.size();
        if (b.header) {
            keepWithFirstRow(*b.header, *b.data);
            printBand(*b.header, blockScope);
            if (b.header->flag(QStringLiteral("ReprintOnNewPage"), false))
                reprint.append(b.header);
        }
        const int levels = int(b.groupHeaders.size());
        QStringList values(levels);
        QList<int> groupStart(levels, blockStart);
        QList<qsizetype> groupReprint(levels, -1);
        // Prints footers from the innermost level out to downTo. It also drops each level's header
        // from reprint.
        auto closeGroups = [&](int downTo) {
            for (int level = levels - 1; level >= downTo; --level) {
                if (const ReportNode *f = b.groupFooters.value(level))
                    printBand(*f, {Scope::Block, dataName, groupStart[level]});
                if (groupReprint[level] >= 0) {
                    reprint.resize(groupReprint[level]);
                    groupReprint[level] = -1;
                }
            }
        };
        for (int i = 0; i < rows; ++i) {
            cursor[ds] = i;
            // On the first row, every level opens (0). Otherwise levels means "no change" until
            // the outermost level with a new value is found.
            int changed = i == 0 ? 0 : levels;
            QStringList now(levels);
            for (int level = 0; level < levels; ++level) {
                now[level] = groupValue(*b.groupHeaders[level]);
                if (i > 0 && changed == levels && now[level] != values[level])
                    changed = level;
            }
            // Groups close with the cursor on the previous row, so their footers show the last row
            // of the group. With values (A,x) then (A,y), only level 1 closes and reopens; with
            // (B,x), both levels do.
            if (i > 0 && changed < levels) {
                cursor[ds] = i - 1;
                closeGroups(changed);
                cursor[ds] = i;
            }
            for (int level = changed; level < levels; ++level) {
                values[level] = now[level];
                groupStart[level] = int(printed[dataName].size());
                keepWithFirstRow(*b.groupHeaders[level], *b.data);
                printBand(*b.groupHeaders[level], {Scope::Block, dataName, groupStart[level]});
                if (b.groupHeaders[level]->flag(QStringLiteral("ReprintOnNewPage"), false)) {
                    groupReprint[level] = reprint.size();
                    reprint.append(b.groupHeaders[level]);
                }
            }
            // Line is set before the data band, as the 1-based row number, and set again after the
            // details, which overwrite it.
            line = i + 1;
            // The row is recorded before printing, so aggregates in the data band include the
            // current row.
            printed[dataName].append(i);
            printBand(*b.data, blockScope);
            for (const Block &d : b.details)
                runBlock(d);
            line = i + 1;
        }
        // The cursor stays on the last row, so group footers and the footer show it.
        if (rows > 0)
            cursor[ds] = rows - 1;
        closeGroups(0);
        reprint.resize(reprintMark);
        if (b.footer)
            printBand(*b.footer, blockScope);
    }

    void runPage(const ReportNode &p)
    {
        // pb lives only in this call, which is why bands is reset at the end. Each template page
        // starts a new output page.
        PageBands pb(p);
        page = &p;
        bands = &pb;
        pageFont = fr3::font(p, nullptr);
        reprint.clear();
        const bool titleFirst = p.flag(QStringLiteral("TitleBeforeHeader"), true);
        if (titleFirst && pb.title) {
            // The title goes above the page header on the first page.
            const ReportNode *header = pb.pageHeader;
            // The page header is hidden while the first page opens, so the title comes first. The
            // header is then printed under it when PrintOnFirstPage allows.
            pb.pageHeader = nullptr;
            startPage();
            pb.pageHeader = header;
            printBand(*pb.title, {});
            if (header && header->flag(QStringLiteral("PrintOnFirstPage"), true))
                printFixed(*header, {Scope::Page, {}, 0});
        } else {
            startPage();
            if (pb.title)
                printBand(*pb.title, {});
        }
        for (const Block &b : std::as_const(pb.masters)) {
            // Each master block starts its dataset at row 0.
            cursor[datasetOf(*b.data).toLower()] = 0;
            runBlock(b);
        }
        if (pb.summary)
            printBand(*pb.summary, {Scope::Whole, pb.masters.isEmpty() ? QString() : pb.masters.first().data->name().toLower(), 0});
        endPage();
        bands = nullptr;
    }

    // Texts that show the page count, evaluated again in the state they were printed in. Their
    // boxes keep the size they had: a count of other digits does not move the page.
    void completePageCount()
    {
        // The page count now equals the number of pages produced.
        totalPages = int(result.pages.size());
        const Scope savedScope = scope;
        for (const Deferred &d : std::as_const(deferred)) {
            cursor = d.cursor;
            pageNo = d.pageNo;
            line = d.line;
            scope = d.scope;
            PreparedObject &o = result.pages[d.page].objects[d.object];
            o.value = QVariant();
            // specs still holds the node's spec, since it is cleared only at the next pass. Only
            // the fragments are redone; the rect stays as placed.
            LaidOutText laid = layoutText(richTextOf(*d.node, specs[d.node], &o.text, &o.value), d.box, &measure);
            alignVertically(laid, d.box, o.rect.height());
            o.fragments = laid.fragments;
        }
        scope = savedScope;
        deferred.clear();
    }

    void pass()
    {
        // Clears all per-preparation state. The expression cache and the embedded pictures are
        // kept across passes.
        result = {};
        reported.clear();
        printed.clear();
        pageStart.clear();
        cursor.clear();
        deferred.clear();
        brackets.clear();
        displays.clear();
        specs.clear();
        bandSpecs.clear();
        datasetRefs.clear();
        variables = report.variables();
        pageNo = 0;
        line = 0;
        scope = {};
        for (const ReportNode *p : report.pages())
            runPage(*p);
    }
};

ReportEngine::ReportEngine() : d(std::make_unique<Private>())
{
    // Starts with an empty report, so prepare() works before any load.
    d->report = fr3::emptyReport();
}

ReportEngine::~ReportEngine() = default;

bool ReportEngine::loadFromXml(const QByteArray &xml, QString *error)
{
    // On failure the current report stays as it was, and error comes from Report::fromXml.
    auto r = Report::fromXml(xml, error);
    if (!r)
        return false;
    setReport(*r);
    return true;
}

void ReportEngine::setReport(const Report &report)
{
    // Caches keyed by text or by node pointers of the old report are cleared.
    d->report = report;
    d->expressions.clear();
    d->parseErrors.clear();
    d->embedded.clear();
}

const Report &ReportEngine::report() const
{
    return d->report;
}

void ReportEngine::attachDataset(const QString &name, std::shared_ptr<const ReportDataTable> table)
{
    // A name already attached, in any case, is replaced.
    d->datasets.insert(name.toLower(), std::move(table));
    d->datasetRefs.clear();
}

void ReportEngine::clearDatasets()
{
    d->datasets.clear();
    d->datasetRefs.clear();
}

void ReportEngine::addFunction(const HostFunction &function)
{
    // Adding the same function twice lists it twice in functions(); the set of names holds each
    // name once.
    d->functions.append(function);
    d->functionNames.insert(function.name().toLower());
}

QList<HostFunction> ReportEngine::functions() const
{
    return d->functions;
}

void ReportEngine::setFunctionCallback(std::function<std::optional<QVariant>(const QString &, const QVariantList &)> callback)
{
    d->functionCallback = std::move(callback);
}

void ReportEngine::setValueCallback(std::function<std::optional<QVariant>(const QString &)> callback)
{
    d->valueCallback = std::move(callback);
}

void ReportEngine::setPictureProvider(std::function<std::function<QImage()>(const QString &, const QSize &)> provider)
{
    d->pictureProvider = std::move(provider);
}

// Decoding and measuring state are reset before the pass. Page counts are completed before
// pictures, because both use indexes into the pages that picture removal would change.
PreparedReport ReportEngine::prepare()
{
    d->pictures.clear();
    d->pendingPictures.clear();
    d->decoding.reset();
    d->measure = {};
    d->totalPages = 0;
    d->pass();
    d->completePageCount();
    d->finishPictures();
    PreparedReport out = std::move(d->result);
    d->result = {};
    d->measure = {};
    return out;
}
