/*
 * Writes a prepared report as one HTML document. Each page becomes a fixed-size div, and every
 * object is an absolutely placed child at its place on paper. A text object is a box holding one
 * positioned div per laid-out line, with runs as spans of shared font classes. Rectangles and
 * ellipses are styled divs, lines are thin divs or SVG, and pictures are PNG data URIs. Font
 * classes are collected while the pages are written, so the style sheet is put together only after
 * the body.
 */
#include "htmlexport.h"

#include "exportcommon.h"

#include <QHash>

using namespace exportcommon;

namespace {

QString px(double v)
{
    // Two decimals are kept, so sub-pixel positions of the prepared pages survive.
    return QString::number(v, 'f', 2) + QStringLiteral("px");
}

QString cssColor(const QColor &c)
{
    // Lower-case "#rrggbb", without alpha.
    return QLatin1Char('#') + hexColor(c).toLower();
}

// The page's objects keep their places in a browser (the rules use the child selector, which
// also lets word processors that read HTML take the texts in reading order instead).
const char *StyleSheet =
    "body{margin:0;padding:16px 0;background:#e6e6e6}\n"
    ".page{position:relative;margin:0 auto 16px;background:#fff;overflow:hidden;box-shadow:0 1px 4px rgba(0,0,0,.35)}\n"
    ".page > div,.page > img,.page > svg{position:absolute;box-sizing:border-box;margin:0;padding:0}\n"
    ".page > div > div{position:absolute;left:0;right:0;white-space:pre;margin:0}\n"
    "@media print{body{background:none;padding:0}.page{margin:0;box-shadow:none;break-after:page}}\n";

class FontClasses
{
public:
    QString of(const TextRun &r)
    {
        // One class for each font and colour pair, named f1, f2, … in order of first use.
        const QString key = r.font.key() + QLatin1Char('|') + r.color.name();
        auto it = m_names.constFind(key);
        if (it != m_names.constEnd())
            return *it;
        const QString name = QStringLiteral("f%1").arg(m_names.size() + 1);
        QString decoration;
        if (r.font.underline())
            decoration += QStringLiteral(" underline");
        if (r.font.strikeOut())
            decoration += QStringLiteral(" line-through");
        // A size in points is turned into CSS pixels: 9 pt becomes 12 px.
        const double size = r.font.pixelSize() > 0 ? r.font.pixelSize() : r.font.pointSizeF() / PointsPerPixel;
        // Quotes and '<' are stripped from the family so it can neither end the quoted name nor
        // close the style element.
        m_css += QStringLiteral(".%1{font-family:'%2',sans-serif;font-size:%3;font-weight:%4;font-style:%5;color:%6%7}\n")
                     .arg(name, QString(r.font.family()).remove(QLatin1Char('\'')).remove(QLatin1Char('<')), px(size),
                          r.font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"),
                          r.font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"), cssColor(r.color),
                          decoration.isEmpty() ? QString() : QStringLiteral(";text-decoration:") + decoration.trimmed());
        m_names.insert(key, name);
        return name;
    }
    QString css() const { return m_css; }

private:
    QHash<QString, QString> m_names;
    QString m_css;
};

QString borders(const PreparedObject &o)
{
    // frameSides is a bit set, 1 left, 2 right, 4 top, 8 bottom; 15 is every side and takes the
    // shorthand.
    if (!o.frameSides || !o.frameColor.isValid())
        return {};
    const QString b = QStringLiteral("%1 solid %2").arg(px(o.frameWidth), cssColor(o.frameColor));
    if (o.frameSides == 15)
        return QStringLiteral(";border:") + b;
    QString s;
    if (o.frameSides & 1)
        s += QStringLiteral(";border-left:") + b;
    if (o.frameSides & 2)
        s += QStringLiteral(";border-right:") + b;
    if (o.frameSides & 4)
        s += QStringLiteral(";border-top:") + b;
    if (o.frameSides & 8)
        s += QStringLiteral(";border-bottom:") + b;
    return s;
}

// A box whose borders lie centred on its edges, as they are drawn on paper; inset is how far its
// content moves.
QString boxStyle(const PreparedObject &o, double *inset)
{
    // With box-sizing:border-box a CSS border lies inside the box, so the box grows by half the
    // frame width on each side: a 2 px frame on a 100 px rectangle at x 10 gives a div at x 9, 102
    // px wide, with its left border spanning 9 to 11, centred on 10.
    const double half = o.frameSides && o.frameColor.isValid() ? o.frameWidth / 2 : 0;
    *inset = half;
    const QRectF r = o.rect.adjusted(-half, -half, half, half);
    QString s = QStringLiteral("left:%1;top:%2;width:%3;height:%4").arg(px(r.left()), px(r.top()), px(r.width()), px(r.height()));
    s += borders(o);
    if (o.fill.isValid())
        s += QStringLiteral(";background:") + cssColor(o.fill);
    return s;
}

QString textHtml(const PreparedObject &o, FontClasses &fonts, double inset)
{
    QString out;
    const Qt::Alignment h = o.alignment & Qt::AlignHorizontal_Mask;
    // Children are placed in the box inside its borders.
    const bool framed = o.frameSides && o.frameColor.isValid();
    // Absolute children are placed from the inner edge of the left and top borders. With a 2 px
    // left frame, inset 1 and dx -1 put a point at object x l at the object's left + l.
    const double dx = inset - (framed && (o.frameSides & 1) ? o.frameWidth : 0);
    const double dy = inset - (framed && (o.frameSides & 4) ? o.frameWidth : 0);
    // Inner is the width inside the left and right borders: 100 + 2 - 4 = 98 for a 2 px frame on
    // both sides.
    const double inner = o.rect.width() + 2 * inset - (framed ? ((o.frameSides & 1) + ((o.frameSides >> 1) & 1)) * o.frameWidth : 0);
    for (const TextLine &l : textLines(o)) {
        const double left = l.left + dx, right = l.right + dx;
        // The line div starts at the top of the ink, ascent above the baseline, and is as tall as
        // ascent plus descent.
        QString style = QStringLiteral("top:%1;line-height:%2").arg(px(l.baseline - l.ascent + dy), px(l.ascent + l.descent));
        // A spread line is justified with text-align-last, since it is a single line, and padded
        // to where its ink began and ended; pre-wrap takes the place of the sheet's pre.
        if (l.stretched)
            style += QStringLiteral(";text-align:justify;text-align-last:justify;white-space:pre-wrap;padding:0 %1 0 %2")
                         .arg(px(inner - right), px(left));
        else if (h & Qt::AlignRight)
            style += QStringLiteral(";text-align:right;padding-right:%1").arg(px(inner - right));
        else if (h & Qt::AlignHCenter)
            style += QStringLiteral(";text-align:center;left:%1;right:auto;width:%2").arg(px((left + right) / 2 - inner), px(2 * inner));
        else
            style += QStringLiteral(";padding-left:") + px(left);
        // A right-to-left paragraph is one for the browser too; its side stays the report's.
        if (l.rtl)
            style += (h & (Qt::AlignRight | Qt::AlignHCenter)) || l.stretched ? QStringLiteral(";direction:rtl")
                                                                              : QStringLiteral(";direction:rtl;text-align:left");
        out += QStringLiteral("<div style=\"%1\">").arg(style);
        for (const TextRun &r : l.runs) {
            out += QStringLiteral("<span class=\"%1\"").arg(fonts.of(r));
            if (r.script)
                out += QStringLiteral(" style=\"vertical-align:%1\"").arg(r.script > 0 ? QLatin1String("super") : QLatin1String("sub"));
            out += QLatin1Char('>') + xmlEscaped(r.text) + QStringLiteral("</span>");
        }
        out += QStringLiteral("</div>");
    }
    return out;
}

QString lineHtml(const PreparedObject &o)
{
    const QLineF l = o.line;
    const double w = o.frameWidth;
    const QString color = cssColor(o.frameColor);
    // A horizontal or vertical line is a filled div of the line's width, reaching half a width
    // beyond each end.
    if (qAbs(l.dy()) < 0.01 || qAbs(l.dx()) < 0.01) {
        const QRectF r = QRectF(l.p1(), l.p2()).normalized().adjusted(-w / 2, -w / 2, w / 2, w / 2);
        return QStringLiteral("<div style=\"left:%1;top:%2;width:%3;height:%4;background:%5\"></div>")
            .arg(px(r.left()), px(r.top()), px(r.width()), px(r.height()), color);
    }
    // Other lines get an SVG whose box is padded by a full width on every side, with the
    // coordinates made relative to it.
    const QRectF box = QRectF(l.p1(), l.p2()).normalized().adjusted(-w, -w, w, w);
    // The width goes in a separate arg call because the multi-argument arg takes at most nine
    // strings.
    return QStringLiteral("<svg style=\"left:%1;top:%2\" width=\"%3\" height=\"%4\"><line x1=\"%5\" y1=\"%6\" x2=\"%7\" "
                          "y2=\"%8\" stroke=\"%9\" stroke-width=\"%10\"/></svg>")
        .arg(px(box.left()), px(box.top()), QString::number(box.width(), 'f', 2), QString::number(box.height(), 'f', 2),
             QString::number(l.x1() - box.left(), 'f', 2), QString::number(l.y1() - box.top(), 'f', 2),
             QString::number(l.x2() - box.left(), 'f', 2), QString::number(l.y2() - box.top(), 'f', 2), color)
        .arg(w);
}

} // namespace

QByteArray exportHtml(const PreparedReport &report, const QString &title, QString *error)
{
    if (report.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("В отчете нет страниц");
        return {};
    }
    FontClasses fonts;
    // Pictures are kept at no more than twice their shown size.
    PngCache pngs(2.0);
    // The base64 form is kept per PNG index, so a picture used many times is encoded once, though
    // each img still embeds it.
    QHash<int, QByteArray> base64;
    QString body;
    body.reserve(1 << 20);
    for (qsizetype i = 0; i < report.pages.size(); ++i) {
        const PreparedPage &page = report.pages.at(i);
        body += QStringLiteral("<div class=\"page\" id=\"page%1\" style=\"width:%2;height:%3\">\n")
                    .arg(QString::number(i + 1), px(page.size.width()), px(page.size.height()));
        for (const PreparedObject &o : page.objects) {
            double inset = 0;
            switch (o.kind) {
            case PreparedObject::Text:
                // A text object with no text, frame or fill would give an empty div and is
                // skipped.
                if (o.fragments.isEmpty() && !o.frameSides && !o.fill.isValid())
                    break;
                body += QStringLiteral("<div style=\"%1\">").arg(boxStyle(o, &inset)) + textHtml(o, fonts, inset)
                    + QStringLiteral("</div>\n");
                break;
            case PreparedObject::Rectangle:
            case PreparedObject::Ellipse:
                body += QStringLiteral("<div style=\"%1%2\"></div>\n")
                            .arg(boxStyle(o, &inset), o.kind == PreparedObject::Ellipse ? QStringLiteral(";border-radius:50%") : QString());
                break;
            case PreparedObject::Line:
                body += lineHtml(o) + QLatin1Char('\n');
                break;
            case PreparedObject::Picture: {
                if (o.image.isNull())
                    break;
                const PngCache::Entry &png = pngs.png(o);
                auto it = base64.find(png.index);
                if (it == base64.end())
                    it = base64.insert(png.index, png.png.toBase64());
                body += QStringLiteral("<img style=\"left:%1;top:%2;width:%3;height:%4\" alt=\"%5\" src=\"data:image/png;base64,")
                            .arg(px(o.rect.left()), px(o.rect.top()), px(o.rect.width()), px(o.rect.height()), xmlEscaped(o.name))
                    + QLatin1String(*it) + QStringLiteral("\"/>\n");
                break;
            }
            }
        }
        body += QStringLiteral("</div>\n");
    }
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\"/>\n"
                                        "<meta name=\"generator\" content=\"Solvera\"/>\n<title>%1</title>\n<style>\n%2%3</style>\n"
                                        "</head>\n<body>\n%4</body>\n</html>\n")
                             .arg(xmlEscaped(title), QLatin1String(StyleSheet), fonts.css(), body);
    return html.toUtf8();
}
