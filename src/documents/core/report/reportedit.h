#pragma once

#include "reportmodel.h"

#include <QList>
#include <QRectF>
#include <QString>

// What the template designer does to a report definition, without widgets: finding nodes by
// their path, the kinds of bands and objects, the order of bands, new bands and objects with the
// designer's defaults, unique names, and the layout of the design page. Only the attributes an
// edit is about are written; everything else of a node stays as it was read.

// Child indexes from the report's root: {page, band, object}.
using NodePath = QList<int>;

namespace reportedit {

ReportNode *nodeAt(ReportNode &root, const NodePath &path);
const ReportNode *nodeAt(const ReportNode &root, const NodePath &path);
// The path of the first node named name, depth first; empty when there is none.
NodePath pathOf(const ReportNode &root, const QString &name);

struct BandKind
{
    QString type;     // element name, e.g. "TfrxMasterData"
    QString caption;  // how the designer names it
    QString baseName; // new bands are named baseName + number
    bool data = false;   // reads a dataset
    bool single = false; // at most one per page
    double height = 0;   // of a new band, px
};

// The bands the engine prints, in the order the designer offers them.
const QList<BandKind> &bandKinds();
const BandKind *bandKind(const QString &type);
// How the designer names a band: its kind in words, and its name when someone gave it one (the
// names the designer makes, "MasterData1", say nothing the kind does not).
QString bandTitle(const ReportNode &band);
bool isBand(const ReportNode &node);
bool isDataBand(const ReportNode &node);
// An object of a band (anything in a band that is drawn: known views and unknown ones alike).
bool isObject(const ReportNode &node);

// The band children of a page as the engine reads them: by Top, ties in file order.
QList<int> bandOrder(const ReportNode &page);

// Kinds of objects the designer creates.
enum class ObjectKind { Text, Line, Rectangle, Ellipse, Picture, RichText };

// A new object with the designer's defaults (Arial 10 pt, black, no frame) at rect (px, band
// coordinates).
ReportNode newObject(ObjectKind kind, const QString &name, const QRectF &rect);
// A text object that prints expression, made from a field of a dataset when dataset is given.
ReportNode newTextObject(const QString &name, const QRectF &rect, const QString &text, const QString &dataset = {},
                         const QString &field = {});
ReportNode newBand(const BandKind &kind, const QString &name, double width);

// base followed by the smallest number from 1 that no node of the report is named with.
QString uniqueName(const ReportNode &root, const QString &base);
// The name without its trailing digits ("Memo12" -> "Memo"); "Memo" when nothing is left.
QString nameBase(const QString &name);

// Where a new band of type goes among the bands of page: the position in bandOrder(page) before
// which it is inserted. anchor is the child index of the band the user chose (-1: none); headers
// and footers go around the data band it belongs to, a child band after it.
int bandInsertPosition(const ReportNode &page, const QString &type, int anchor);

// Tops that keep the order once a band of height is put at position of the order: the new band's
// Top, and for the bands after it a new Top where theirs would no longer come after it.
struct TopChange
{
    int child = 0; // index in page.children
    double top = 0;
};
double newBandTop(const ReportNode &page, int position, double height, QList<TopChange> *moves);

// Geometry of the design page in px at 96 dpi: the paper, the area inside the margins, and the
// bands stacked in their order inside it, each with a caption strip above its body.
struct BandSlot
{
    int child = 0; // index in page.children
    QRectF caption;
    QRectF body;
};
struct PageLayout
{
    QSizeF paper;
    QRectF content;
    QList<BandSlot> bands;
    double height = 0; // of the design page: the paper, or more when the bands need it
};
constexpr double CaptionHeight = 18;
constexpr double BandGap = 6;
PageLayout layoutPage(const ReportNode &page);

// The dataset names a dataset attribute of a node resolves to: DataSetName, else the report's
// name for the DataSet component.
QString datasetName(const Report &report, const ReportNode &node);
// Sets DataSetName (and DataSet to the report's component of that dataset when it lists one);
// an empty name removes both.
void setDataset(const Report &report, ReportNode &node, const QString &dataset);

// The expression a text object gets for what the designer's data tree offers: a field of a dataset
// (kind "field"), a variable ("variable"), a function called with an empty text ("function").
QString itemExpression(const QString &kind, const QString &dataset, const QString &name);

// Nodes as clipboard text (a report element holding them) and back; empty when it is not such text.
QByteArray nodesToXml(const std::vector<ReportNode> &nodes);
std::vector<ReportNode> nodesFromXml(const QByteArray &xml);

} // namespace reportedit
