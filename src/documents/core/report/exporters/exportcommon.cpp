/*
 * Gives the document and spreadsheet writers one reading of a prepared text object. The laid-out
 * fragments are grouped into lines, each with a baseline and ink extent, and split into runs of
 * equal font, colour and script. textParagraphs then joins the spread lines of justified text into
 * paragraphs, and shownNumber recovers a number and its format from the shown text. Also here are
 * font and colour pickers, XML escaping, and a PNG cache that encodes each picture once per shown
 * size and numbers the pictures in order of first use.
 */
#include "exportcommon.h"

#include "formatting.h"
#include "textlayout.h"

#include <QBuffer>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace exportcommon {

namespace {

// Pixels from the pixel size when set, else from points at 96 dpi: 9 pt gives 12 px.
double pixelSize(const QFont &f)
{
    return f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
}

} // namespace

int halfPoints(const QFont &font)
{
    // QFont reports a point size of -1 when it was given in pixels, so the pixel size is converted
    // instead: 12 px gives 9 pt and 18 half points.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * PointsPerPixel;
    // The 1e-6 keeps a size such as 9 pt, held as 8.9999…, from dropping to 17 half points; no
    // font goes below 2 half points (1 pt).
    return qMax(2, int(std::floor(points * 2 + 1e-6)));
}

QList<TextLine> textLines(const PreparedObject &o)
{
    QList<TextLine> lines;
    // Fragments come line by line; a sub- or superscript sits less than half a size off its line.
    QList<QList<const TextFragment *>> grouped;
    double refY = 0, refSize = 0;
    for (const TextFragment &f : o.fragments) {
        const double size = pixelSize(f.font);
        // A fragment opens a new line when it stands more than half the larger size away from the
        // line's first fragment: with 13 px text at y 20, a fragment at y 26 stays on the line (6
        // ≤ 6.5) and one at y 36 starts the next.
        if (grouped.isEmpty() || std::abs(f.pos.y() - refY) > 0.5 * qMax(size, refSize)) {
            grouped.append(QList<const TextFragment *>());
            refY = f.pos.y();
            refSize = size;
        }
        grouped.last().append(&f);
    }
    const bool justify = o.alignment & Qt::AlignJustify;
    for (const auto &group : grouped) {
        // The baseline is where most of the characters stand.
        QHash<int, qsizetype> weight;
        for (const TextFragment *f : group)
            weight[qRound(f->pos.y() * 4)] += f->text.size();
        // The first fragment's position keeps its place unless another carries strictly more
        // characters.
        int best = qRound(group.first()->pos.y() * 4);
        for (auto it = weight.cbegin(); it != weight.cend(); ++it)
            if (it.value() > weight.value(best))
                best = it.key();
        TextLine line;
        line.baseline = best / 4.0;
        line.left = group.first()->pos.x();
        line.rtl = group.first()->rtlParagraph;
        // A line with right-to-left runs keeps its blanks, and reading order no longer runs
        // left to right: no blank is inferred from places there.
        const bool bidi = std::any_of(group.cbegin(), group.cend(), [](const TextFragment *f) { return f->rtl; });
        bool gaps = false;
        const TextFragment *prev = nullptr;
        for (const TextFragment *f : group) {
            const QFontMetricsF fm(f->font, device96());
            line.ascent = qMax(line.ascent, fm.ascent());
            line.descent = qMax(line.descent, fm.descent());
            line.left = qMin(line.left, f->pos.x());
            line.right = qMax(line.right, f->pos.x() + f->width);
            // Above the baseline by more than half a pixel is superscript (y grows downward),
            // below it subscript.
            const int script = f->pos.y() < line.baseline - 0.5 ? 1 : f->pos.y() > line.baseline + 0.5 ? -1 : 0;
            QString text = f->text;
            // Without right-to-left runs, a gap wider than half a pixel after the previous
            // fragment's ink becomes one blank at the start of this fragment's text.
            if (!bidi && prev && f->pos.x() - (prev->pos.x() + prev->width) > 0.5) {
                text.prepend(QLatin1Char(' '));
                gaps = true;
            }
            // The blanks of a spread line are fragments of their own.
            if (bidi && text.trimmed().isEmpty())
                gaps = true;
            TextRun *last = line.runs.isEmpty() ? nullptr : &line.runs.last();
            // Neighbouring fragments of the same font, colour and script merge into one run.
            if (last && last->font == f->font && last->color == f->color && last->script == script)
                last->text += text;
            else
                line.runs.append({text, f->font, f->color, script});
            prev = f;
        }
        // A justified line counts as spread only if blanks were found in it and its ink reaches
        // within 4 px of the object's right edge.
        line.stretched = justify && gaps && line.right >= o.rect.width() - 4;
        lines.append(line);
    }
    return lines;
}

// Appends pointers into report.pages without clearing the list; they stay valid only while the
// report is alive and unchanged.
bool pagesOf(const PreparedReport &report, QList<const PreparedPage *> *pages, QString *error)
{
    if (report.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("В отчете нет страниц");
        return false;
    }
    for (const PreparedPage &p : report.pages)
        pages->append(&p);
    return true;
}

QMarginsF cellIndents(Qt::Alignment alignment)
{
    // Right-aligned gives left -4 and right 2, centred gives -2 on each side, and anything else
    // gives left 2 and right -4.
    constexpr double gap = 2, room = -4;
    if (alignment & Qt::AlignRight)
        return QMarginsF(room, 0, gap, 0);
    if (alignment & Qt::AlignHCenter)
        return QMarginsF(room / 2, 0, room / 2, 0);
    return QMarginsF(gap, 0, room, 0);
}

QList<TextParagraph> textParagraphs(const PreparedObject &o)
{
    const QList<TextLine> lines = textLines(o);
    QList<TextParagraph> out;
    const Qt::Alignment h = o.alignment & Qt::AlignHorizontal_Mask;
    bool open = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const TextLine &l = lines.at(i);
        // Line height is the distance to the next baseline, else to the previous one; a single
        // line uses ascent + descent + 2.
        double pitch = i + 1 < lines.size() ? lines.at(i + 1).baseline - l.baseline
                                            : (i > 0 ? l.baseline - lines.at(i - 1).baseline : l.ascent + l.descent + 2);
        // Lines on the same or a rising baseline fall back to the font height as well.
        if (pitch <= 0)
            pitch = l.ascent + l.descent + 2;
        if (!open) {
            // Justified wins over any other horizontal bit, and no bits at all means left.
            out.append({{}, (h & Qt::AlignJustify) ? Qt::AlignJustify : (h ? h : Qt::AlignLeft), pitch, l.rtl});
        } else {
            // A spread line goes on in the next one.
            TextRun &last = out.last().runs.last();
            // The blank between the joined lines goes on the paragraph's last run.
            last.text += QLatin1Char(' ');
        }
        TextParagraph &p = out.last();
        for (const TextRun &r : l.runs) {
            if (!p.runs.isEmpty() && p.runs.last().font == r.font && p.runs.last().color == r.color
                && p.runs.last().script == r.script)
                p.runs.last().text += r.text;
            else
                p.runs.append(r);
        }
        // A spread line leaves the paragraph open, so the next line joins it; the last line of a
        // justified paragraph is not spread and closes it.
        open = l.stretched;
    }
    return out;
}

QString lineText(const TextLine &line)
{
    QString t;
    for (const TextRun &r : line.runs)
        t += r.text;
    return t;
}

QString shownText(const PreparedObject &o)
{
    QStringList out;
    for (const TextLine &l : textLines(o))
        out.append(lineText(l));
    return out.join(QLatin1Char('\n'));
}

QFont mainFont(const PreparedObject &o)
{
    QHash<QString, qsizetype> weight;
    QHash<QString, const QFont *> fonts;
    for (const TextFragment &f : o.fragments) {
        const QString key = f.font.key();
        // Fonts are weighted by the characters they carry, keyed by QFont::key, so equal fonts
        // built apart still count together.
        weight[key] += f.text.size();
        fonts.insert(key, &f.font);
    }
    if (fonts.isEmpty())
        return o.font;
    QString best;
    for (auto it = weight.cbegin(); it != weight.cend(); ++it)
        if (best.isEmpty() || it.value() > weight.value(best))
            best = it.key();
    // Among fonts of equal weight, which one wins follows the hash's order.
    return *fonts.value(best);
}

QColor mainColor(const PreparedObject &o)
{
    // The first fragment's colour, not the colour of most of the text.
    return o.fragments.isEmpty() ? o.textColor : o.fragments.first().color;
}

QString ShownNumber::excelFormat() const
{
    // Grouped with two decimals gives "#,##0.00"; ungrouped with none gives "0".
    QString f = grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        f += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return f;
}

std::optional<ShownNumber> shownNumber(const PreparedObject &o)
{
    // Only text objects whose value is numeric can yield a number.
    if (o.kind != PreparedObject::Text || !reportformat::isNumber(o.value))
        return std::nullopt;
    QString t = shownText(o).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    ShownNumber n;
    QString digits;
    bool decimalSeen = false, sign = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // Only ASCII digits count; other decimal digits make the text no number.
        if (c.isDigit() && c.unicode() < 128) {
            digits += c;
            if (decimalSeen)
                ++n.decimals;
        } else if ((c == QLatin1Char('-') || c == QChar(0x2212)) && i == 0) {
            sign = true;
        } else if ((c == QLatin1Char(',') || c == QLatin1Char('.')) && !decimalSeen && !digits.isEmpty()
                   && i + 1 < t.size() && t.at(i + 1).isDigit()) {
            // A point followed by exactly three digits and more groups would be grouping; templates
            // group with blanks, so a point or comma is the decimal separator.
            decimalSeen = true;
            // digits is rebuilt in C notation, so "1 234,50" becomes "1234.50" with two decimals,
            // grouped.
            digits += QLatin1Char('.');
        } else if ((c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F)) && !decimalSeen
                   && !digits.isEmpty() && i + 1 < t.size() && t.at(i + 1).isDigit()) {
            // A blank, no-break space or narrow no-break space counts as grouping only between
            // digits before the decimal separator.
            n.grouped = true;
        } else {
            // Any other character, such as a currency sign, a percent sign or a second separator,
            // makes the text no number.
            return std::nullopt;
        }
    }
    bool ok = false;
    const double shown = digits.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    n.value = sign ? -shown : shown;
    // The text must be the value as shown, not some other number of the same object.
    if (std::abs(n.value - o.value.toDouble()) > 0.5 * std::pow(10.0, -n.decimals) + 1e-9 * std::abs(n.value))
        return std::nullopt;
    return n;
}

QString hexColor(const QColor &c)
{
    // Alpha is dropped.
    return QStringLiteral("%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString xmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default:
            // XML 1.0 has no place for most control characters.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
                break;
            // U+FFFE and U+FFFF are no XML characters either.
            if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
                break;
            out += c;
        }
    }
    return out;
}

const PngCache::Entry &PngCache::png(const PreparedObject &picture)
{
    const QSize shown = picture.rect.size().toSize();
    // The key joins the image's cache key with its shown size in whole pixels, so one picture
    // shown at two sizes is stored twice.
    const QString key = QStringLiteral("%1/%2x%3").arg(picture.image.cacheKey()).arg(shown.width()).arg(shown.height());
    auto it = m_entries.find(key);
    if (it != m_entries.end())
        return *it;
    QImage image = picture.image;
    // A picture is only ever scaled down, keeping its aspect ratio, to at most maxScale times its
    // shown size and at least 1×1 px.
    const QSize most = (picture.rect.size() * m_maxScale).toSize().expandedTo(QSize(1, 1));
    if (image.width() > most.width() || image.height() > most.height())
        image = image.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // 3780 dots per metre is 96 dpi, rounded.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    Entry e;
    // Indexes run 1, 2, … in the order pictures are first seen.
    e.index = int(m_order.size()) + 1;
    e.size = image.size();
    QBuffer b(&e.png);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    m_order.append(key);
    return *m_entries.insert(key, e);
}

QList<const PngCache::Entry *> PngCache::entries() const
{
    QList<const Entry *> out;
    // m_order lists each key once, as inserted, so entries come in index order.
    for (const QString &k : m_order)
        out.append(&*m_entries.constFind(k));
    return out;
}

} // namespace exportcommon
