/*
 * Turns plain text, a subset of HTML tags and RTF into RichText, which is one string with format
 * spans. It then lays that text out into positioned fragments within a box. All measuring is done
 * on a fixed 96 dpi image, so sizes don't depend on the screen. Both parsers keep a stack of
 * formatting states, pushed at opening tags or braces and popped at closing ones. They flush
 * pending text into a span whenever the format is about to change, and append merges adjacent
 * spans that have equal formats. layoutText measures one-line, single-format text directly and
 * uses QTextLayout for everything else, emitting a fragment per run, or per word in justified
 * lines. alignVertically then shifts the fragments and drops those lying below the object.
 */
#include "textlayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextLayout>

namespace {

// Every line break becomes U+2028. QTextLayout breaks the line there while keeping one paragraph.
const QChar Break = QChar::LineSeparator;

QString normalizeBreaks(QString t)
{
    // "\r\n" is replaced first, so it becomes one break rather than two.
    t.replace(QLatin1String("\r\n"), QString(Break));
    t.replace(QLatin1Char('\n'), Break);
    t.replace(QLatin1Char('\r'), Break);
    t.replace(QLatin1Char('\t'), QLatin1String("    "));
    // Memo lines are saved with a line break after the last one, which shows nothing.
    if (t.endsWith(Break))
        t.chop(1);
    return t;
}

// Appends text in the given format, merging with the previous span when the format is the same.
void append(RichText &r, const QString &text, const QFont &font, const QColor &color, int script)
{
    // Empty text adds no zero-length span.
    if (text.isEmpty())
        return;
    if (!r.spans.isEmpty()) {
        TextSpan &last = r.spans.last();
        // Text such as "ab" followed by "cd" in the same format extends the last span to a length
        // of 4.
        if (last.font == font && last.color == color && last.script == script) {
            last.length += text.size();
            r.text += text;
            return;
        }
    }
    // A new span starts at the current end of the text.
    r.spans.append({r.text.size(), text.size(), font, color, script});
    r.text += text;
}

QString decodeEntities(const QString &t)
{
    if (!t.contains(QLatin1Char('&')))
        return t;
    QString out = t;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&nbsp;"), QString(QChar(0xA0)));
    // "&amp;" is decoded last, so "&amp;lt;" becomes "&lt;" and not "<".
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

QColor htmlColor(const QString &value)
{
    QString v = value.trimmed();
    // Strips one pair of quotes, so 'red' or "#ff0000" reaches QColor::fromString bare.
    if (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\'')))
        v = v.mid(1, v.size() - 2);
    const QColor c = QColor::fromString(v);
    return c.isValid() ? c : QColor();
}

} // namespace

const QPaintDevice *device96()
{
    // Created once. 3780 dots per metre × 0.0254 ≈ 96 dots per inch.
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return &image;
}

RichText RichText::plain(const QString &text, const QFont &font, const QColor &color)
{
    RichText r;
    append(r, normalizeBreaks(text), font, color, 0);
    return r;
}

RichText RichText::fromHtmlTags(const QString &source, const QFont &font, const QColor &color)
{
    struct State
    {
        QFont font;
        QColor color;
        int script = 0;
        QString tag;
    };
    // The bottom entry is the base format and is never popped, because the closing-tag search
    // stops above index 0.
    QList<State> stack{{font, color, 0, {}}};
    RichText r;
    // Anchored at the start of a candidate '<'. Only the listed tags match, with optional
    // attributes and a self-closing slash, so "<p>" or "a < b" stays literal text.
    static const QRegularExpression tagRe(
        QStringLiteral("^<(/?)(b|i|u|s|strike|sub|sup|br|font)(\\s[^>]*)?/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression colorRe(QStringLiteral("color\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString text = normalizeBreaks(source);
    QString pending;
    auto flush = [&] {
        append(r, decodeEntities(pending), stack.last().font, stack.last().color, stack.last().script);
        pending.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == QLatin1Char('<')) {
            // Only the next 200 characters are matched, so a longer tag is kept as text.
            const auto m = tagRe.match(text.mid(i, 200));
            if (m.hasMatch()) {
                // Text before a tag is flushed first, so it keeps the format that was in force
                // before the tag.
                flush();
                const bool closing = !m.captured(1).isEmpty();
                const QString tag = m.captured(2).toLower();
                if (tag == QLatin1String("br")) {
                    // The name is checked before the closing flag, so "</br>" also adds a break.
                    pending += Break;
                } else if (closing) {
                    // A closing tag pops back to the nearest open tag with the same name, dropping
                    // any tags left open above it. In "<b><i>x</b>y", "y" is plain. A closing tag
                    // that matches nothing is ignored.
                    for (qsizetype k = stack.size() - 1; k > 0; --k)
                        if (stack.at(k).tag == tag || (tag == QLatin1String("strike") && stack.at(k).tag == QLatin1String("s"))) {
                            stack.resize(k);
                            break;
                        }
                } else {
                    State s = stack.last();
                    // "strike" is stored as "s", so "</s>" and "</strike>" close either one.
                    s.tag = tag == QLatin1String("strike") ? QStringLiteral("s") : tag;
                    if (tag == QLatin1String("b"))
                        s.font.setBold(true);
                    else if (tag == QLatin1String("i"))
                        s.font.setItalic(true);
                    else if (tag == QLatin1String("u"))
                        s.font.setUnderline(true);
                    else if (tag == QLatin1String("s") || tag == QLatin1String("strike"))
                        s.font.setStrikeOut(true);
                    else if (tag == QLatin1String("sub") || tag == QLatin1String("sup")) {
                        s.script = tag == QLatin1String("sup") ? 1 : -1;
                        // The size is 0.7 of the enclosing size: 10 pt becomes 7 pt, and a nested
                        // "<sup>" becomes 4.9 pt.
                        s.font.setPointSizeF(stack.last().font.pointSizeF() * 0.7);
                    } else if (tag == QLatin1String("font")) {
                        // Only the colour attribute is read. An unknown colour keeps the inherited
                        // one.
                        const auto cm = colorRe.match(m.captured(3));
                        if (cm.hasMatch()) {
                            const QColor c = htmlColor(cm.captured(1));
                            if (c.isValid())
                                s.color = c;
                        }
                    }
                    stack.append(s);
                }
                i += m.capturedLength(0);
                continue;
            }
        }
        // A '<' that does not start a known tag is ordinary text.
        pending += text.at(i++);
    }
    flush();
    return r;
}

RichText RichText::fromRtf(const QString &rtf, const QFont &baseFont, const QColor &baseColor)
{
    struct State
    {
        QFont font;
        QColor color;
        int script = 0;
        bool skip = false;
        int uc = 1;
    };
    RichText r;
    QList<State> stack{{baseFont, baseColor, 0, false, 1}};
    // Font names are stored by their \f number. Colours are stored in table order, so that \cfN
    // indexes them.
    QHash<int, QString> fonts;
    QList<QColor> colors;
    int fontTableIndex = -1;
    QString fontName;
    bool inFontTable = false, inColorTable = false;
    int red = 0, green = 0, blue = 0;
    bool colorGiven = false;
    // Bytes from \'hh are collected and decoded as windows-1251. They are decoded before any other
    // character is added, so the order is kept.
    QStringDecoder decoder("windows-1251");
    QByteArray pendingBytes;
    QString pending;
    int skipChars = 0;
    auto flushBytes = [&] {
        if (!pendingBytes.isEmpty()) {
            pending += decoder.decode(pendingBytes);
            pendingBytes.clear();
        }
    };
    // Text inside skipped groups is discarded but still cleared.
    auto flush = [&] {
        flushBytes();
        const State &s = stack.last();
        if (!s.skip)
            append(r, pending, s.font, s.color, s.script);
        pending.clear();
    };
    auto addChar = [&](const QString &c) {
        if (skipChars > 0) {
            --skipChars;
            return;
        }
        flushBytes();
        if (inFontTable)
            fontName += c;
        else
            pending += c;
    };
    for (qsizetype i = 0; i < rtf.size();) {
        const QChar c = rtf.at(i);
        if (c == QLatin1Char('{')) {
            flush();
            // Each group starts as a copy of the enclosing state, so formatting set inside it ends
            // at its closing brace.
            stack.append(stack.last());
            ++i;
            continue;
        }
        if (c == QLatin1Char('}')) {
            flush();
            // A font entry is stored when its group closes, so "{\f0 Arial;}" stores "Arial" under
            // 0.
            if (inFontTable && stack.size() > 1 && fontTableIndex >= 0 && !fontName.isEmpty()) {
                fonts[fontTableIndex] = fontName.trimmed().remove(QLatin1Char(';'));
                fontName.clear();
            }
            if (stack.size() > 1)
                stack.removeLast();
            // Size 2 means the root state plus the outer {\rtf group. In "{\rtf1{\fonttbl{\f0
            // Arial;}}", the tables end when the fonttbl group closes back to size 2.
            if (stack.size() <= 2)
                inFontTable = inColorTable = false;
            ++i;
            continue;
        }
        // Raw newlines in RTF source carry no meaning. Breaks come from \par and \line.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            ++i;
            continue;
        }
        if (c != QLatin1Char('\\')) {
            // Inside the colour table only ';' matters here. The components arrive as control
            // words.
            if (inColorTable) {
                if (c == QLatin1Char(';')) {
                    // An entry without components ("\\colortbl;") is the automatic colour.
                    colors.append(colorGiven ? QColor(red, green, blue) : QColor());
                    // Resets the components for the next entry.
                    red = green = blue = 0;
                    colorGiven = false;
                }
            } else {
                addChar(QString(c));
            }
            ++i;
            continue;
        }
        // Control symbol or word.
        if (i + 1 >= rtf.size())
            break;
        const QChar n = rtf.at(i + 1);
        if (n == QLatin1Char('\\') || n == QLatin1Char('{') || n == QLatin1Char('}')) {
            addChar(QString(n));
            i += 2;
            continue;
        }
        if (n == QLatin1Char('\'')) {
            bool ok = false;
            // \'hh gives one byte from two hex digits and counts as one fallback character.
            // Invalid digits drop the byte, but the four characters are still passed over.
            const int code = rtf.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                if (skipChars > 0)
                    --skipChars;
                else if (inFontTable)
                    fontName += decoder.decode(QByteArray(1, char(code)));
                else
                    pendingBytes += char(code);
            }
            i += 4;
            continue;
        }
        if (n == QLatin1Char('~')) {
            addChar(QString(QChar(0xA0)));
            i += 2;
            continue;
        }
        if (n == QLatin1Char('*')) {
            // \* marks the current group as ignorable, so its text is dropped until the group
            // closes.
            flush();
            stack.last().skip = true;
            i += 2;
            continue;
        }
        // Other control symbols, such as \- or \_, add nothing.
        if (!n.isLetter()) {
            i += 2;
            continue;
        }
        // A control word is letters, then an optional signed number, then one space delimiter that
        // is consumed. "\fs24 Text" gives word fs, param 24, and resumes at "Text".
        qsizetype j = i + 1;
        while (j < rtf.size() && rtf.at(j).isLetter())
            ++j;
        const QString word = rtf.mid(i + 1, j - i - 1);
        bool hasParam = false;
        int param = 0;
        qsizetype k = j;
        if (k < rtf.size() && (rtf.at(k) == QLatin1Char('-') || rtf.at(k).isDigit())) {
            ++k;
            while (k < rtf.size() && rtf.at(k).isDigit())
                ++k;
            param = rtf.mid(j, k - j).toInt();
            hasParam = true;
        }
        if (k < rtf.size() && rtf.at(k) == QLatin1Char(' '))
            ++k;
        i = k;
        State &s = stack.last();
        if (word == QLatin1String("fonttbl")) {
            flush();
            inFontTable = true;
            // Table and destination groups have skip set, so their text never reaches the output.
            s.skip = true;
        } else if (word == QLatin1String("colortbl")) {
            flush();
            inColorTable = true;
            s.skip = true;
        } else if (word == QLatin1String("stylesheet") || word == QLatin1String("info") || word == QLatin1String("pict")
                   || word == QLatin1String("header") || word == QLatin1String("footer")) {
            flush();
            s.skip = true;
        } else if (inColorTable) {
            // Any control word in the table marks the entry as given. "\red255\green0\blue0;" adds
            // QColor(255, 0, 0).
            colorGiven = true;
            if (word == QLatin1String("red"))
                red = param;
            else if (word == QLatin1String("green"))
                green = param;
            else if (word == QLatin1String("blue"))
                blue = param;
        } else if (inFontTable) {
            if (word == QLatin1String("f"))
                fontTableIndex = param;
        } else if (word == QLatin1String("par") || word == QLatin1String("line")) {
            addChar(QString(Break));
        } else if (word == QLatin1String("tab")) {
            addChar(QStringLiteral("    "));
        } else if (word == QLatin1String("bullet")) {
            addChar(QString(QChar(0x2022)));
        } else if (word == QLatin1String("emdash")) {
            addChar(QString(QChar(0x2014)));
        } else if (word == QLatin1String("endash")) {
            addChar(QString(QChar(0x2013)));
        } else if (word == QLatin1String("u") && hasParam) {
            flushBytes();
            pending += QChar(char16_t(param < 0 ? param + 65536 : param));
            skipChars = s.uc;
        } else if (word == QLatin1String("uc")) {
            s.uc = param;
        } else {
            // The pending text is flushed first, so it keeps the format in force before this word.
            flush();
            if (word == QLatin1String("b"))
                s.font.setBold(!hasParam || param != 0);
            else if (word == QLatin1String("i"))
                s.font.setItalic(!hasParam || param != 0);
            else if (word == QLatin1String("ul"))
                s.font.setUnderline(!hasParam || param != 0);
            else if (word == QLatin1String("ulnone"))
                s.font.setUnderline(false);
            else if (word == QLatin1String("strike"))
                s.font.setStrikeOut(!hasParam || param != 0);
            else if (word == QLatin1String("fs") && param > 0)
                s.font.setPointSizeF(param / 2.0);
            else if (word == QLatin1String("f") && fonts.contains(param))
                s.font.setFamily(fonts.value(param));
            else if (word == QLatin1String("cf"))
                s.color = param >= 0 && param < colors.size() && colors.at(param).isValid() ? colors.at(param) : baseColor;
            else if (word == QLatin1String("super"))
                s.script = 1;
            else if (word == QLatin1String("sub"))
                s.script = -1;
            else if (word == QLatin1String("nosupersub"))
                s.script = 0;
            else if (word == QLatin1String("plain")) {
                // \plain resets the font, colour and script to the base values.
                s.font = baseFont;
                s.color = baseColor;
                s.script = 0;
            } else if (!r.alignment && (word == QLatin1String("qc") || word == QLatin1String("qr") || word == QLatin1String("qj")))
                r.alignment = word == QLatin1String("qc") ? Qt::AlignHCenter
                    : word == QLatin1String("qr")         ? Qt::AlignRight
                                                          : Qt::AlignJustify;
        }
    }
    flush();
    // A trailing paragraph mark makes no empty line.
    while (r.text.endsWith(Break) && !r.spans.isEmpty()) {
        // Trailing breaks are removed from the text and from the last span, and a span that
        // becomes empty is dropped. "Text\par}" ends as "Text".
        r.text.chop(1);
        if (--r.spans.last().length == 0)
            r.spans.removeLast();
    }
    return r;
}

QString RichText::plainText() const
{
    QString t = text;
    // Converts breaks back to '\n' for callers that want plain lines.
    t.replace(Break, QLatin1Char('\n'));
    return t;
}

LaidOutText layoutText(const RichText &rich, const TextBox &box)
{
    LaidOutText out;
    // The content width is the box width minus both horizontal gaps, never less than 1.
    const double width = qMax(1.0, box.width - 2 * box.gapX);
    if (rich.text.isEmpty()) {
        // Empty text has no fragments and is only as tall as both vertical gaps.
        out.height = 2 * box.gapY;
        return out;
    }
    // The first span's font is the layout's default and is used for the direct measurement.
    const QFont base = rich.spans.isEmpty() ? QFont() : rich.spans.first().font;
    // An alignment from RTF overrides the box's. Only the horizontal part is used here.
    Qt::Alignment h = (rich.alignment ? rich.alignment : box.alignment) & Qt::AlignHorizontal_Mask;
    // Most cells are one short line in one format: measured directly, without a text layout.
    if (rich.spans.size() == 1 && rich.spans.first().script == 0 && !(h & Qt::AlignJustify)
        && !rich.text.contains(Break)) {
        const QFontMetricsF fm(base, device96());
        const double w = fm.horizontalAdvance(rich.text);
        // This path is also taken when wrapping is off and the text is too wide, and the text then
        // overflows. With width 100, w 40 and right alignment, x = gapX + 60.
        if (w <= width || !box.wordWrap) {
            double x = box.gapX;
            if (h & Qt::AlignRight)
                x += width - w;
            else if (h & Qt::AlignHCenter)
                x += (width - w) / 2;
            QString t = rich.text;
            // Trailing spaces are not drawn. All-blank text gives no fragment but still takes one
            // line of height.
            while (t.endsWith(QLatin1Char(' ')))
                t.chop(1);
            if (!t.trimmed().isEmpty())
                out.fragments.append({t, base, rich.spans.first().color, QPointF(x, box.gapY + fm.ascent()), w});
            out.height = box.gapY * 2 + fm.ascent() + fm.descent();
            return out;
        }
    }
    // Laid out on the 96 dpi image, so metrics match the page units. The cast is needed because
    // QTextLayout takes a non-const device.
    QTextLayout layout(rich.text, base, const_cast<QPaintDevice *>(device96()));
    QTextOption option;
    // Design metrics keep advances free of hinting rounding, so widths stay proportional on any
    // output.
    option.setUseDesignMetrics(true);
    // Wrapping breaks at word boundaries, or inside words longer than the line. With wrapping off,
    // lines break only at U+2028.
    option.setWrapMode(box.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    option.setAlignment(h ? h : Qt::AlignLeft);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    formats.reserve(rich.spans.size());
    for (const TextSpan &s : rich.spans) {
        QTextLayout::FormatRange f;
        // Only fonts affect the layout. Colour and script are applied when fragments are emitted.
        f.start = int(s.start);
        f.length = int(s.length);
        f.format.setFont(s.font);
        formats.append(f);
    }
    layout.setFormats(formats);
    layout.beginLayout();
    double y = box.gapY;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Each line takes the full width. y moves down by the line's height plus the extra
        // spacing.
        line.setLineWidth(width);
        line.setPosition(QPointF(box.gapX, y));
        y += line.height() + box.lineSpacing;
    }
    layout.endLayout();
    // Drops the spacing after the last line and adds the bottom gap. With gapY 2, two lines of 15
    // and spacing 1: y = 34 and height = 34 − 1 + 2 = 35.
    out.height = y - (layout.lineCount() ? box.lineSpacing : 0) + box.gapY;

    const bool justify = option.alignment() & Qt::AlignJustify;
    for (int li = 0; li < layout.lineCount(); ++li) {
        const QTextLine line = layout.lineAt(li);
        const qsizetype lineStart = line.textStart();
        qsizetype lineEnd = lineStart + line.textLength();
        // The break characters that end a line are not part of its drawn text.
        while (lineEnd > lineStart && (rich.text.at(lineEnd - 1) == Break))
            --lineEnd;
        const double baseline = line.y() + line.ascent();
        for (const TextSpan &s : rich.spans) {
            // The part of the span within this line. A span crossing lines yields pieces on each
            // of them.
            const qsizetype a = qMax(lineStart, s.start), b = qMin(lineEnd, s.start + s.length);
            if (a >= b)
                continue;
            // In justified lines every word is placed on its own; elsewhere a run is one piece.
            QList<std::pair<qsizetype, qsizetype>> pieces;
            // Justified lines are split into words unless they are the last line or end with a
            // break. For "ab cd" the pieces are [0,2) and [3,5).
            if (justify && li + 1 < layout.lineCount() && rich.text.at(lineEnd < rich.text.size() ? lineEnd : lineEnd - 1) != Break) {
                qsizetype w = a;
                for (qsizetype p = a; p <= b; ++p)
                    if (p == b || rich.text.at(p) == QLatin1Char(' ')) {
                        if (p > w)
                            pieces.append({w, p});
                        w = p + 1;
                    }
            } else {
                pieces.append({a, b});
            }
            for (const auto &[from, to] : pieces) {
                QString t = rich.text.mid(from, to - from);
                // Outside justification, spaces at the end of a line are not drawn.
                if (to == lineEnd && !justify)
                    while (t.endsWith(QLatin1Char(' ')))
                        t.chop(1);
                if (t.trimmed().isEmpty())
                    continue;
                // cursorToX already includes the alignment offset and the justification stretch.
                // The piece's width comes from the two positions.
                const double x1 = line.cursorToX(int(from));
                const double x2 = line.cursorToX(int(from + t.size()));
                double yShift = 0;
                // Superscript is raised by 35 % of the ascent, and subscript is lowered by 60 % of
                // the descent.
                if (s.script > 0)
                    yShift = -line.ascent() * 0.35;
                else if (s.script < 0)
                    yShift = line.descent() * 0.6;
                out.fragments.append({t, s.font, s.color, QPointF(x1, baseline + yShift), x2 - x1});
            }
        }
    }
    return out;
}

void alignVertically(LaidOutText &laid, const TextBox &box, double objectHeight)
{
    double shift = 0;
    if (box.alignment & Qt::AlignBottom)
        shift = objectHeight - laid.height;
    else if (box.alignment & Qt::AlignVCenter)
        shift = (objectHeight - laid.height) / 2;
    // The shift is never negative, so text taller than the object stays at the top and is cut off
    // below.
    shift = qMax(0.0, shift);
    QList<TextFragment> kept;
    kept.reserve(laid.fragments.size());
    for (TextFragment &f : laid.fragments) {
        f.pos.ry() += shift;
        // A line whose top is below the object is not shown (a fixed-size text cuts off). The
        // ascent of the fonts in use is about nine tenths of their size.
        const double top = f.pos.y() - f.font.pointSizeF() * (96.0 / 72.0) * 0.9;
        if (top < objectHeight - 1)
            kept.append(f);
    }
    laid.fragments = kept;
}

QFont fontForDevice(const QFont &font, double deviceDpi)
{
    // At exactly 96 dpi the font is returned unchanged.
    if (qFuzzyCompare(deviceDpi, 96.0))
        return font;
    QFont f = font;
    // The point size is scaled by 96 / deviceDpi, so a 10 pt font becomes about 6.67 pt for a 144
    // dpi device.
    f.setPointSizeF(font.pointSizeF() * 96.0 / deviceDpi);
    return f;
}
