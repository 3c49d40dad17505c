/*
 * Edits the template node tree for the designer: finds nodes by index path or name, holds the
 * printable band kinds with their titles, builds new objects and bands with unique names, decides
 * where a new band goes in the vertical order and which bands must move down for it, lays out
 * bands under captions on the design page, reads and writes dataset bindings, builds inserted
 * expression texts and copies nodes through XML. Band positions in bandInsertPosition and
 * newBandTop are indexes into the list bandOrder returns, not into the page's children;
 * newBandTop's moves hold child indexes.
 */
#include "reportedit.h"

#include <QRegularExpression>
#include <QSet>

namespace reportedit {

ReportNode *nodeAt(ReportNode &root, const NodePath &path)
{
    // The non-const overload reuses the const walk.
    return const_cast<ReportNode *>(nodeAt(std::as_const(root), path));
}

const ReportNode *nodeAt(const ReportNode &root, const NodePath &path)
{
    // Each entry indexes the children of the node reached so far; an empty path gives the root and
    // any out-of-range index gives nullptr.
    const ReportNode *n = &root;
    for (int i : path) {
        if (i < 0 || size_t(i) >= n->children.size())
            return nullptr;
        n = &n->children[size_t(i)];
    }
    return n;
}

NodePath pathOf(const ReportNode &root, const QString &name)
{
    // Depth-first, first exact match in child order; the root itself is never compared, and an
    // empty result means not found.
    for (size_t i = 0; i < root.children.size(); ++i) {
        if (root.children[i].name() == name)
            return {int(i)};
        if (NodePath below = pathOf(root.children[i], name); !below.isEmpty())
            return NodePath{int(i)} + below;
    }
    return {};
}

const QList<BandKind> &bandKinds()
{
    // Each entry holds type, caption, base name, the data-band flag, a second flag, and the
    // default height: 6 mm, or 5 mm for data bands.
    const double six = 6 * fr3::PixelsPerMm, five = 5 * fr3::PixelsPerMm;
    static const QList<BandKind> kinds = {
        {QStringLiteral("TfrxReportTitle"), QStringLiteral("Заголовок отчета"), QStringLiteral("ReportTitle"), false, true, six},
        {QStringLiteral("TfrxPageHeader"), QStringLiteral("Заголовок страницы"), QStringLiteral("PageHeader"), false, true, six},
        {QStringLiteral("TfrxHeader"), QStringLiteral("Заголовок данных"), QStringLiteral("Header"), false, false, six},
        {QStringLiteral("TfrxGroupHeader"), QStringLiteral("Заголовок группы"), QStringLiteral("GroupHeader"), false, false, six},
        {QStringLiteral("TfrxMasterData"), QStringLiteral("Данные 1 уровня"), QStringLiteral("MasterData"), true, false, five},
        {QStringLiteral("TfrxDetailData"), QStringLiteral("Данные 2 уровня"), QStringLiteral("DetailData"), true, false, five},
        {QStringLiteral("TfrxSubdetailData"), QStringLiteral("Данные 3 уровня"), QStringLiteral("SubdetailData"), true, false, five},
        {QStringLiteral("TfrxGroupFooter"), QStringLiteral("Подвал группы"), QStringLiteral("GroupFooter"), false, false, six},
        {QStringLiteral("TfrxFooter"), QStringLiteral("Подвал данных"), QStringLiteral("Footer"), false, false, six},
        {QStringLiteral("TfrxChild"), QStringLiteral("Дочерний бэнд"), QStringLiteral("Child"), false, false, six},
        {QStringLiteral("TfrxReportSummary"), QStringLiteral("Подвал отчета"), QStringLiteral("ReportSummary"), false, true, six},
        {QStringLiteral("TfrxPageFooter"), QStringLiteral("Подвал страницы"), QStringLiteral("PageFooter"), false, true, six},
    };
    return kinds;
}

const BandKind *bandKind(const QString &type)
{
    for (const BandKind &k : bandKinds())
        if (k.type == type)
            return &k;
    return nullptr;
}

QString bandTitle(const ReportNode &band)
{
    const BandKind *kind = bandKind(band.type);
    const QString name = band.name();
    // Unknown types show the type minus its four-letter prefix, then the name.
    if (!kind)
        return band.type.mid(4) + QStringLiteral(": ") + name;
    static const QRegularExpression digits(QStringLiteral("^\\d*$"));
    // An empty name, or the base name followed only by digits such as "MasterData1", shows the
    // caption alone.
    if (name.isEmpty() || (name.startsWith(kind->baseName) && digits.match(name.mid(kind->baseName.size())).hasMatch()))
        return kind->caption;
    return kind->caption + QStringLiteral(": ") + name;
}

bool isBand(const ReportNode &node)
{
    // Column bands and overlays are not printed but are bands all the same.
    return bandKind(node.type) || node.type == QLatin1String("TfrxColumnHeader")
        || node.type == QLatin1String("TfrxColumnFooter") || node.type == QLatin1String("TfrxOverlay");
}

bool isDataBand(const ReportNode &node)
{
    const BandKind *k = bandKind(node.type);
    return k && k->data;
}

bool isObject(const ReportNode &node)
{
    // Objects are Tfrx types that are not bands and carry a Name attribute.
    return node.type.startsWith(QLatin1String("Tfrx")) && !isBand(node) && node.has(QStringLiteral("Name"));
}

QList<int> bandOrder(const ReportNode &page)
{
    QList<int> order;
    for (size_t i = 0; i < page.children.size(); ++i)
        if (isBand(page.children[i]))
            order.append(int(i));
    // Sorted by Top; stable_sort keeps the children's order for bands with equal tops.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return page.children[size_t(a)].number(QStringLiteral("Top")) < page.children[size_t(b)].number(QStringLiteral("Top"));
    });
    return order;
}

namespace {

void setGeometry(ReportNode &n, const QRectF &r)
{
    n.setNumber(QStringLiteral("Left"), r.left());
    n.setNumber(QStringLiteral("Top"), r.top());
    n.setNumber(QStringLiteral("Width"), r.width());
    n.setNumber(QStringLiteral("Height"), r.height());
}

ReportNode named(const char *type, const QString &name)
{
    ReportNode n;
    n.type = QLatin1String(type);
    n.setAttr(QStringLiteral("Name"), name);
    return n;
}

// New text objects start in Arial at 10 pt.
void defaultFont(ReportNode &n)
{
    fr3::FontSpec f;
    f.font = QFont(QStringLiteral("Arial"));
    f.font.setPointSizeF(10);
    fr3::setFont(n, f);
}

} // namespace

ReportNode newObject(ObjectKind kind, const QString &name, const QRectF &rect)
{
    ReportNode n;
    switch (kind) {
    case ObjectKind::Text:
        return newTextObject(name, rect, QString());
    case ObjectKind::Line:
        n = named("TfrxLineView", name);
        setGeometry(n, rect);
        n.setAttr(QStringLiteral("Frame.Typ"), QStringLiteral("4"));
        return n;
    case ObjectKind::Rectangle:
    case ObjectKind::Ellipse:
        n = named("TfrxShapeView", name);
        setGeometry(n, rect);
        if (kind == ObjectKind::Ellipse)
            n.setAttr(QStringLiteral("Shape"), QStringLiteral("skEllipse"));
        return n;
    case ObjectKind::Picture:
        n = named("TfrxPictureView", name);
        setGeometry(n, rect);
        n.setFlag(QStringLiteral("Center"), true);
        n.setFlag(QStringLiteral("HightQuality"), true);
        return n;
    case ObjectKind::RichText:
        n = named("TfrxRichView", name);
        setGeometry(n, rect);
        defaultFont(n);
        // A new rich view starts with an RTF holding one empty paragraph in Arial at 10 pt (\fs20
        // counts half-points).
        n.setAttr(QStringLiteral("RichEdit.Text"),
                  QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}"
                                 "\\uc1\\pard\\f0\\fs20 \\par}"));
        return n;
    }
    return n;
}

ReportNode newTextObject(const QString &name, const QRectF &rect, const QString &text, const QString &dataset,
                         const QString &field)
{
    ReportNode n = named("TfrxMemoView", name);
    setGeometry(n, rect);
    // The field binding is written only when both dataset and field are given.
    if (!dataset.isEmpty() && !field.isEmpty()) {
        n.setAttr(QStringLiteral("DataSetName"), dataset);
        n.setAttr(QStringLiteral("DataField"), field);
    }
    defaultFont(n);
    n.setAttr(QStringLiteral("Text"), text);
    return n;
}

ReportNode newBand(const BandKind &kind, const QString &name, double width)
{
    ReportNode n;
    n.type = kind.type;
    n.setAttr(QStringLiteral("Name"), name);
    n.setNumber(QStringLiteral("Top"), 0);
    n.setNumber(QStringLiteral("Height"), kind.height);
    n.setNumber(QStringLiteral("Width"), width);
    return n;
}

namespace {

void collectNames(const ReportNode &n, QSet<QString> &names)
{
    if (n.has(QStringLiteral("Name")))
        names.insert(n.name().toLower());
    for (const ReportNode &c : n.children)
        collectNames(c, names);
}

} // namespace

QString uniqueName(const ReportNode &root, const QString &base)
{
    // Names are gathered from the whole tree and compared case-insensitively; numbering starts at
    // 1, so the result always ends in a number: with "memo1" and "Memo2" present, base "Memo"
    // gives "Memo3".
    QSet<QString> names;
    collectNames(root, names);
    for (int i = 1;; ++i) {
        const QString name = base + QString::number(i);
        if (!names.contains(name.toLower()))
            return name;
    }
}

QString nameBase(const QString &name)
{
    static const QRegularExpression digits(QStringLiteral("\\d+$"));
    QString base = name;
    // Strips trailing digits: "Memo12" gives "Memo"; a name of only digits, or an empty one, gives
    // "Memo".
    base.remove(digits);
    return base.isEmpty() ? QStringLiteral("Memo") : base;
}

int bandInsertPosition(const ReportNode &page, const QString &type, int anchor)
{
    // Title goes first, page header after the title, page footer last, summary before the page
    // footer, master data and a child without an anchor before the summary and page footer, and a
    // child with an anchor right after it. anchor is a child index; one that is not a band leaves
    // anchorAt at -1.
    const QList<int> order = bandOrder(page);
    const auto typeAt = [&](qsizetype k) { return page.children[size_t(order[k])].type; };
    const auto positionOf = [&](const char *t) {
        for (qsizetype k = 0; k < order.size(); ++k)
            if (typeAt(k) == QLatin1String(t))
                return int(k);
        return -1;
    };
    const auto is = [&](qsizetype k, std::initializer_list<const char *> types) {
        if (k < 0 || k >= order.size())
            return false;
        for (const char *t : types)
            if (typeAt(k) == QLatin1String(t))
                return true;
        return false;
    };
    const int end = int(order.size());
    // Before the summary and the page footer.
    const auto bodyEnd = [&] {
        int p = end;
        for (const char *t : {"TfrxReportSummary", "TfrxPageFooter"})
            if (const int at = positionOf(t); at >= 0)
                p = qMin(p, at);
        return p;
    };
    if (type == QLatin1String("TfrxReportTitle"))
        return 0;
    if (type == QLatin1String("TfrxPageHeader")) {
        const int title = positionOf("TfrxReportTitle");
        return title >= 0 ? title + 1 : 0;
    }
    if (type == QLatin1String("TfrxPageFooter"))
        return end;
    if (type == QLatin1String("TfrxReportSummary")) {
        const int footer = positionOf("TfrxPageFooter");
        return footer >= 0 ? footer : end;
    }
    if (type == QLatin1String("TfrxMasterData"))
        return bodyEnd();
    const int anchorAt = int(order.indexOf(anchor));
    if (type == QLatin1String("TfrxChild"))
        return anchorAt >= 0 ? anchorAt + 1 : bodyEnd();

    // The data band the new header, footer or detail belongs to.
    int data = -1;
    // The owning data band is the anchor itself when it is one, the next data band below a header
    // or group header, otherwise the nearest one above; without any, the first master data band.
    if (anchorAt >= 0) {
        if (isDataBand(page.children[size_t(anchor)])) {
            data = anchorAt;
        } else if (is(anchorAt, {"TfrxHeader", "TfrxGroupHeader"})) {
            for (int k = anchorAt + 1; k < end && data < 0; ++k)
                if (isDataBand(page.children[size_t(order[k])]))
                    data = k;
        } else {
            for (int k = anchorAt - 1; k >= 0 && data < 0; --k)
                if (isDataBand(page.children[size_t(order[k])]))
                    data = k;
        }
    }
    if (data < 0)
        data = positionOf("TfrxMasterData");
    if (data < 0)
        return bodyEnd();
    // A group header goes right above its data band; a header goes above any group headers already
    // stacked there.
    if (type == QLatin1String("TfrxGroupHeader"))
        return data;
    if (type == QLatin1String("TfrxHeader")) {
        int p = data;
        while (is(p - 1, {"TfrxGroupHeader"}))
            --p;
        return p;
    }
    // Detail bands go directly under their data band.
    if (type == QLatin1String("TfrxDetailData") || type == QLatin1String("TfrxSubdetailData"))
        return data + 1;
    // Footers go past the data band's nested detail and child bands, then past existing group
    // footers. Example: Header, MasterData, DetailData, Footer gives 3 for a new footer or group
    // footer, before the existing footer.
    int p = data + 1;
    const bool master = is(data, {"TfrxMasterData"});
    while (is(p, {"TfrxSubdetailData"}) || (master && is(p, {"TfrxDetailData"})) || is(p, {"TfrxChild"}))
        ++p;
    while (is(p, {"TfrxGroupFooter"}))
        ++p;
    return p; // group footer or footer
}

double newBandTop(const ReportNode &page, int position, double height, QList<TopChange> *moves)
{
    const QList<int> order = bandOrder(page);
    const auto topOf = [&](int k) { return page.children[size_t(order[k])].number(QStringLiteral("Top")); };
    const auto heightOf = [&](int k) { return page.children[size_t(order[k])].number(QStringLiteral("Height")); };
    // The new band sits right under the previous band, whose height counts as at least 1; at
    // position 0 it starts at 0.
    const double top = position > 0 ? topOf(position - 1) + qMax(1.0, heightOf(position - 1)) : 0;
    double prevBottom = top + qMax(1.0, height);
    // Pushes following bands down in a chain while they overlap, recording each child index with
    // its new top, and stops at the first band already clear. Example: previous band at 0 with
    // height 20 and a new height 10 give top 20 and bottom 30; a band at 25 moves to 30, and with
    // height 15 the next band at 50 stays.
    for (int k = position; k < order.size(); ++k) {
        const double t = topOf(k);
        if (t >= prevBottom)
            break;
        if (moves)
            moves->append({order[k], prevBottom});
        prevBottom += qMax(1.0, heightOf(k));
    }
    return top;
}

PageLayout layoutPage(const ReportNode &page)
{
    PageLayout l;
    // Paper defaults to 210 by 297 mm and is swapped for landscape only when it is still portrait;
    // margins default to 10 mm, and the content area is at least 1 px each way.
    double w = page.number(QStringLiteral("PaperWidth"), 210), h = page.number(QStringLiteral("PaperHeight"), 297);
    if (page.attr(QStringLiteral("Orientation")) == QLatin1String("poLandscape") && w < h)
        std::swap(w, h);
    l.paper = QSizeF(w * fr3::PixelsPerMm, h * fr3::PixelsPerMm);
    const double left = page.number(QStringLiteral("LeftMargin"), 10) * fr3::PixelsPerMm;
    const double right = page.number(QStringLiteral("RightMargin"), 10) * fr3::PixelsPerMm;
    const double top = page.number(QStringLiteral("TopMargin"), 10) * fr3::PixelsPerMm;
    const double bottom = page.number(QStringLiteral("BottomMargin"), 10) * fr3::PixelsPerMm;
    l.content = QRectF(left, top, qMax(1.0, l.paper.width() - left - right), qMax(1.0, l.paper.height() - top - bottom));
    // Bands are stacked from the top margin in bandOrder, each a caption strip of CaptionHeight
    // over a body of its Height (negative heights as 0), with BandGap between; their own Top is
    // not used for placement.
    double y = top;
    for (int child : bandOrder(page)) {
        const ReportNode &band = page.children[size_t(child)];
        BandSlot s;
        s.child = child;
        s.caption = QRectF(l.content.left(), y, l.content.width(), CaptionHeight);
        s.body = QRectF(l.content.left(), y + CaptionHeight, l.content.width(), qMax(0.0, band.number(QStringLiteral("Height"))));
        y = s.body.bottom() + BandGap;
        l.bands.append(s);
    }
    // The design page grows past the paper when the bands do not fit.
    l.height = qMax(l.paper.height(), y + bottom);
    return l;
}

QString datasetName(const Report &report, const ReportNode &node)
{
    // DataSetName wins; otherwise the DataSet component is looked up among the report's datasets,
    // the last match giving the name, and an unmatched component is used as it stands.
    QString name = node.attr(QStringLiteral("DataSetName"));
    if (name.isEmpty()) {
        const QString component = node.attr(QStringLiteral("DataSet"));
        for (const ReportDatasetRef &r : report.datasets())
            if (r.component == component)
                name = r.name;
        if (name.isEmpty())
            name = component;
    }
    return name;
}

void setDataset(const Report &report, ReportNode &node, const QString &dataset)
{
    // An empty dataset clears both attributes; otherwise DataSet is set only when a registered
    // dataset has that name, the last match winning, and DataSetName is always written.
    if (dataset.isEmpty()) {
        node.removeAttr(QStringLiteral("DataSet"));
        node.removeAttr(QStringLiteral("DataSetName"));
        return;
    }
    QString component;
    for (const ReportDatasetRef &r : report.datasets())
        if (r.name == dataset)
            component = r.component;
    if (component.isEmpty())
        node.removeAttr(QStringLiteral("DataSet"));
    else
        node.setAttr(QStringLiteral("DataSet"), component);
    node.setAttr(QStringLiteral("DataSetName"), dataset);
}

QString itemExpression(const QString &kind, const QString &dataset, const QString &name)
{
    // Fields become "[<ds."name">]", functions a call with an empty text argument, and anything
    // else a bare name in brackets.
    if (kind == QLatin1String("field"))
        return QStringLiteral("[<%1.\"%2\">]").arg(dataset, name);
    if (kind == QLatin1String("function"))
        return QStringLiteral("[%1('')]").arg(name);
    return QStringLiteral("[%1]").arg(name);
}

QByteArray nodesToXml(const std::vector<ReportNode> &nodes)
{
    // The nodes are wrapped as root children of a fresh report and written out; nodesFromXml
    // returns that root's children, or none when the XML does not parse.
    Report r;
    r.root().children = nodes;
    return r.toXml();
}

std::vector<ReportNode> nodesFromXml(const QByteArray &xml)
{
    const auto r = Report::fromXml(xml);
    return r ? r->root().children : std::vector<ReportNode>();
}

} // namespace reportedit
