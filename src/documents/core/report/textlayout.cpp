/*
 * Turns report text (plain text, a small set of HTML tags, or RTF) into a RichText: one string
 * plus contiguous format spans. It then lays that text out in a text box as positioned fragments,
 * measured on a 96 dpi device. Each factory normalizes line ends to the internal break character
 * and adds text through append, which merges neighbouring spans of equal format. layoutText
 * measures a one-line, one-format text directly (optionally cached through LineMeasure); otherwise
 * it runs QTextLayout and cuts each line into fragments with leftToRightFragments or
 * bidiFragments. alignVertically then shifts the fragments and drops those below the object, and
 * fontForDevice rescales fonts for devices of other resolutions.
 */
#include "textlayout.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextLayout>

#include <optional>

namespace {

// The one line break used inside RichText (U+2028, the Unicode line separator, which QTextLayout
// breaks a line at); every kind of source line end is turned into it.
const QChar Break = QChar::LineSeparator;

// Maps CR LF, LF and CR to Break and a tab to four spaces, then drops one trailing break; for
// example "a\r\nb\n" becomes "a", Break, "b".
QString normalizeBreaks(QString t)
{
    // Most texts are one line: left as they are, without a copy.
    if (std::none_of(t.cbegin(), t.cend(), [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\t' || c == Break; }))
        return t;
    // CR LF must be replaced before the lone CR and LF, or it would become two breaks and an empty
    // line.
    t.replace(QLatin1String("\r\n"), QString(Break));
    t.replace(QLatin1Char('\n'), Break);
    t.replace(QLatin1Char('\r'), Break);
    // A tab becomes four plain spaces, so every later step measures and wraps it as ordinary
    // blanks.
    t.replace(QLatin1Char('\t'), QLatin1String("    "));
    // Memo lines are saved with a line break after the last one, which shows nothing.
    if (t.endsWith(Break))
        t.chop(1);
    return t;
}

// Appends text in the given format, merging with the previous span when the format is the same.
void append(RichText &r, const QString &text, const QFont &font, const QColor &color, int script)
{
    // Empty text adds no span, so no span ever has length zero.
    if (text.isEmpty())
        return;
    if (!r.spans.isEmpty()) {
        TextSpan &last = r.spans.last();
        if (last.font == font && last.color == color && last.script == script) {
            last.length += text.size();
            r.text += text;
            return;
        }
    }
    // A new span starts at the current text length, so the spans cover r.text end to end, in order
    // and without gaps; the layout and the fragment code rely on this.
    r.spans.append({r.text.size(), text.size(), font, color, script});
    r.text += text;
}

// Decodes only these five named entities; any other '&' sequence stays as written.
QString decodeEntities(const QString &t)
{
    if (!t.contains(QLatin1Char('&')))
        return t;
    QString out = t;
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&nbsp;"), QString(QChar(0xA0)));
    // "&amp;" goes last, so "&amp;lt;" yields the text "&lt;" rather than "<".
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

// Strips one pair of surrounding quotes and parses the rest as a colour name or #hex value;
// anything unparsable gives an invalid QColor, which callers treat as "keep the current colour".
QColor htmlColor(const QString &value)
{
    QString v = value.trimmed();
    if (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\'')))
        v = v.mid(1, v.size() - 2);
    const QColor c = QColor::fromString(v);
    return c.isValid() ? c : QColor();
}

} // namespace

// A 1×1 image set to 3780 dots per metre (about 96 dpi), so metrics and layouts use the template's
// 96 dpi units whatever screen is present; it is built once, on first use.
const QPaintDevice *device96()
{
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return &image;
}

// Plain text is one span in one format with no script shift.
RichText RichText::plain(const QString &text, const QFont &font, const QColor &color)
{
    RichText r;
    append(r, normalizeBreaks(text), font, color, 0);
    return r;
}

// Reads b, i, u, s/strike, sub, sup, br and font (colour only); any other markup stays as literal
// text. Each opening tag pushes a modified copy of the top state, and a closing tag pops back to
// its match. Text is gathered in pending and flushed with the top format before each tag. Entities
// are decoded only at flush, so "&lt;b&gt;" shows as text and never becomes a tag.
RichText RichText::fromHtmlTags(const QString &source, const QFont &font, const QColor &color)
{
    struct State
    {
        QFont font;
        QColor color;
        int script = 0;
        QString tag;
    };
    QList<State> stack{{font, color, 0, {}}};
    RichText r;
    // Anchored at '<'; the optional attributes and self-closing slash are part of the match, so
    // the whole tag is skipped.
    static const QRegularExpression tagRe(
        QStringLiteral("^<(/?)(b|i|u|s|strike|sub|sup|br|font)(\\s[^>]*)?/?>"), QRegularExpression::CaseInsensitiveOption);
    // The colour value may be double-quoted, single-quoted or bare up to a blank or '>'.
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
            // Only the next 200 characters are tried, so a longer tag is not recognized and stays
            // as text.
            const auto m = tagRe.match(text.mid(i, 200));
            if (m.hasMatch()) {
                flush();
                const bool closing = !m.captured(1).isEmpty();
                const QString tag = m.captured(2).toLower();
                // br pushes no state: opening, closing and self-closing forms each add one break.
                if (tag == QLatin1String("br")) {
                    pending += Break;
                } else if (closing) {
                    // Searches from the top down and never pops the base state (k > 0); with
                    // "<b><i>x</b>y" the closing b also drops the unclosed i, so "y" is plain.
                    for (qsizetype k = stack.size() - 1; k > 0; --k)
                        if (stack.at(k).tag == tag || (tag == QLatin1String("strike") && stack.at(k).tag == QLatin1String("s"))) {
                            stack.resize(k);
                            break;
                        }
                } else {
                    State s = stack.last();
                    // strike is stored as s, so either closing form ends either opening form.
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
                        // Superscript is 1 and subscript -1; the font shrinks to 70% of the
                        // enclosing one (10 pt gives 7 pt), and again for each nested level.
                        s.script = tag == QLatin1String("sup") ? 1 : -1;
                        s.font.setPointSizeF(stack.last().font.pointSizeF() * 0.7);
                    } else if (tag == QLatin1String("font")) {
                        // Only the color attribute is read; a font tag without a valid colour
                        // still pushes a state, so its closing tag has something to pop.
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
        // Everything that is not a recognized tag, a lone '<' included, is copied as text.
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
        // Text added while skip is set is collected but never appended to the result.
        bool skip = false;
        int uc = 1;
    };
    RichText r;
    QList<State> stack{{baseFont, baseColor, 0, false, 1}};
    // Font-table index to family name, filled as each font entry's group closes and read by \f.
    QHash<int, QString> fonts;
    // Colour-table entries in order, indexed by \cf; an invalid entry stands for the automatic
    // colour.
    QList<QColor> colors;
    int fontTableIndex = -1;
    QString fontName;
    bool inFontTable = false, inColorTable = false;
    int red = 0, green = 0, blue = 0;
    bool colorGiven = false;
    QStringDecoder decoder("windows-1251");
    QByteArray pendingBytes;
    QString pending;
    int skipChars = 0;
    // Hex-escaped bytes are gathered and decoded together before any other character follows them,
    // so the decoder sees them in sequence.
    auto flushBytes = [&] {
        if (!pendingBytes.isEmpty()) {
            pending += decoder.decode(pendingBytes);
            pendingBytes.clear();
        }
    };
    auto flush = [&] {
        flushBytes();
        const State &s = stack.last();
        if (!s.skip)
            append(r, pending, s.font, s.color, s.script);
        pending.clear();
    };
    // Inside the font table characters build the font name instead of the text.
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
        // Entering a group flushes the text so far and pushes a copy of the state, so format
        // changes inside the group end with it.
        if (c == QLatin1Char('{')) {
            flush();
            stack.append(stack.last());
            ++i;
            continue;
        }
        if (c == QLatin1Char('}')) {
            flush();
            // A font entry is stored when its group closes: "{\f0\fnil Arial;}" gives fonts[0] =
            // "Arial" (\fnil is ignored, the ';' removed).
            if (inFontTable && stack.size() > 1 && fontTableIndex >= 0 && !fontName.isEmpty()) {
                fonts[fontTableIndex] = fontName.trimmed().remove(QLatin1Char(';'));
                fontName.clear();
            }
            if (stack.size() > 1)
                stack.removeLast();
            // Once the stack is back to the base and the document group, both tables are over.
            // With "{\rtf1{\fonttbl{\f0 Arial;}}", closing the f0 group leaves three states, so
            // the table goes on; closing fonttbl leaves two.
            if (stack.size() <= 2)
                inFontTable = inColorTable = false;
            ++i;
            continue;
        }
        // Raw line ends in RTF source mean nothing; line breaks come only from \par and \line.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            ++i;
            continue;
        }
        if (c != QLatin1Char('\\')) {
            if (inColorTable) {
                // Each ';' closes a colour entry from the components read since the last one.
                if (c == QLatin1Char(';')) {
                    // An entry without components ("\\colortbl;") is the automatic colour.
                    colors.append(colorGiven ? QColor(red, green, blue) : QColor());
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
        // \\, \{ and \} stand for the literal character.
        if (n == QLatin1Char('\\') || n == QLatin1Char('{') || n == QLatin1Char('}')) {
            addChar(QString(n));
            i += 2;
            continue;
        }
        if (n == QLatin1Char('\'')) {
            bool ok = false;
            // Two hex digits after \'; the pointer moves past all four characters even if they
            // don't parse.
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
        // \* marks an ignorable destination: the rest of the current group is skipped.
        if (n == QLatin1Char('*')) {
            flush();
            stack.last().skip = true;
            i += 2;
            continue;
        }
        // Other control symbols (\-, \_ and the like) are dropped.
        if (!n.isLetter()) {
            i += 2;
            continue;
        }
        // A control word is letters, then an optional signed number, then at most one blank, which
        // belongs to the word and is consumed.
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
            // Any control word in the colour table marks the entry as given, even one other than
            // red, green or blue.
            colorGiven = true;
            if (word == QLatin1String("red"))
                red = param;
            else if (word == QLatin1String("green"))
                green = param;
            else if (word == QLatin1String("blue"))
                blue = param;
        } else if (inFontTable) {
            // Only \fN matters here; it names the entry whose name follows.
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
            // A formatting word flushes first, so the text before it keeps the old format. A
            // missing parameter or a non-zero one switches a toggle on, so \b0 is bold off.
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
                // \plain restores the caller's base format; the uc count is kept.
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
        r.text.chop(1);
        if (--r.spans.last().length == 0)
            r.spans.removeLast();
    }
    return r;
}

// Gives the text with Break turned back into '\n'.
QString RichText::plainText() const
{
    QString t = text;
    t.replace(Break, QLatin1Char('\n'));
    return t;
}

namespace {

// Strong and embedding right-to-left directions (Hebrew, Arabic and the RLE, RLO and RLI marks).
bool rightToLeft(QChar::Direction d)
{
    return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO || d == QChar::DirRLI;
}

// Characters below U+0590 are passed over without looking up their direction, which keeps Latin
// and Cyrillic text cheap.
bool hasRightToLeft(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0590 && rightToLeft(c.direction()))
            return true;
    return false;
}

// The direction of a paragraph is that of its first letter with a direction of its own.
bool startsRightToLeft(QStringView text)
{
    for (const QChar c : text) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirL || d == QChar::DirLRE || d == QChar::DirLRO || d == QChar::DirLRI)
            return false;
        if (rightToLeft(d))
            return true;
    }
    return false;
}

// Superscript is raised by 35% of the line ascent (y grows downward, so the shift is negative) and
// subscript lowered by 60% of the descent; an ascent of 12 moves it up 4.2.
double scriptShift(const TextSpan &s, const QTextLine &line)
{
    if (s.script > 0)
        return -line.ascent() * 0.35;
    if (s.script < 0)
        return line.descent() * 0.6;
    return 0;
}

// The fragments of a laid-out line of left-to-right text, text[offset] being the layout's first
// character: each span's part of the line one piece, or each word when the line is spread.
void leftToRightFragments(const RichText &rich, qsizetype offset, const QTextLine &line, bool spread,
                          bool justify, QList<TextFragment> &out)
{
    // line.textStart() counts from the layout's text; adding offset gives an index into rich.text.
    const qsizetype lineStart = offset + line.textStart();
    qsizetype lineEnd = lineStart + line.textLength();
    // Trailing breaks are not drawn and must not be measured.
    while (lineEnd > lineStart && (rich.text.at(lineEnd - 1) == Break))
        --lineEnd;
    const double baseline = line.y() + line.ascent();
    for (const TextSpan &s : rich.spans) {
        // The part of the span that lies on this line; spans that don't meet it are skipped.
        const qsizetype a = qMax(lineStart, s.start), b = qMin(lineEnd, s.start + s.length);
        if (a >= b)
            continue;
        // In justified lines every word is placed on its own; elsewhere a run is one piece.
        QList<std::pair<qsizetype, qsizetype>> pieces;
        if (spread) {
            qsizetype w = a;
            // Splits at blanks, with p == b closing the last word; the blanks themselves make no
            // piece, and a word that crosses spans becomes one piece per span.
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
            // Trailing blanks of the line's last piece are dropped, except in justified text, so
            // the width covers only what is drawn.
            if (to == lineEnd && !justify)
                while (t.endsWith(QLatin1Char(' ')))
                    t.chop(1);
            if (t.trimmed().isEmpty())
                continue;
            // cursorToX gives x within the positioned line (gapX included); the piece's width is
            // the distance between its two ends.
            const double x1 = line.cursorToX(int(from - offset));
            const double x2 = line.cursorToX(int(from - offset + t.size()));
            out.append({t, s.font, s.color, QPointF(x1, baseline + scriptShift(s, line)), x2 - x1});
        }
    }
}

// The fragments of a laid-out line that holds right-to-left text. Each fragment is a run of one
// span and one direction that stands together on the line, at its visual left end; its text stays
// in reading order and is drawn in its direction. Every character is kept, blanks too, since
// reading order and places no longer tell where a blank was; a spread line has its words and its
// blanks apart, each where the layout spread it.
void bidiFragments(const RichText &rich, qsizetype offset, const QTextLine &line, bool spread, bool paragraphRtl,
                   QList<TextFragment> &out)
{
    const qsizetype lineStart = offset + line.textStart();
    qsizetype lineEnd = lineStart + line.textLength();
    // Trailing blanks are trimmed only when the line is not spread; in a spread line they hold the
    // layout's spacing.
    if (!spread)
        while (lineEnd > lineStart && rich.text.at(lineEnd - 1) == QLatin1Char(' '))
            --lineEnd;
    const double baseline = line.y() + line.ascent();
    struct Run
    {
        qsizetype from = 0, to = 0;
        const TextSpan *span = nullptr;
        bool rtl = false;
        double left = 0, right = 0;
    };
    std::optional<Run> run;
    const auto finishRun = [&] {
        if (!run)
            return;
        const TextSpan &s = *run->span;
        TextFragment f{rich.text.mid(run->from, run->to - run->from), s.font, s.color,
                       QPointF(run->left, baseline + scriptShift(s, line)), run->right - run->left};
        f.rtl = run->rtl;
        f.rtlParagraph = paragraphRtl;
        out.append(f);
        run.reset();
    };
    qsizetype spanIndex = 0;
    for (qsizetype k = lineStart; k < lineEnd; ++k) {
        // spanIndex only moves forward, which works because k rises and the spans are in order.
        while (spanIndex + 1 < rich.spans.size() && rich.spans.at(spanIndex).start + rich.spans.at(spanIndex).length <= k)
            ++spanIndex;
        // The glyphs of one character, at their visual place; a character that falls back to
        // another font can give several runs, so their boxes are joined.
        const QList<QGlyphRun> glyphs = line.glyphRuns(int(k - offset), 1);
        if (glyphs.isEmpty())
            continue; // a character that shows nothing (a joiner, a mark of direction)
        double left = glyphs.first().boundingRect().left(), right = glyphs.first().boundingRect().right();
        for (const QGlyphRun &g : glyphs) {
            left = qMin(left, g.boundingRect().left());
            right = qMax(right, g.boundingRect().right());
        }
        const bool rtl = glyphs.first().isRightToLeft();
        const bool blank = rich.text.at(k) == QLatin1Char(' ');
        // A character joins the run when span and direction match and it touches the run's visual
        // end within half a unit: for right-to-left its right edge meets the run's left edge. A
        // run at 50–60 takes a character at 42–50 and becomes 42–60. In a spread line blanks and
        // words never join.
        const bool joins = run && run->span == &rich.spans.at(spanIndex) && run->rtl == rtl
            && (rtl ? qAbs(right - run->left) < 0.5 : qAbs(left - run->right) < 0.5)
            && !(spread && (blank || rich.text.at(run->to - 1) == QLatin1Char(' ')));
        if (joins) {
            run->to = k + 1;
            run->left = qMin(run->left, left);
            run->right = qMax(run->right, right);
        } else {
            finishRun();
            run = Run{k, k + 1, &rich.spans.at(spanIndex), rtl, left, right};
        }
    }
    finishRun();
}

} // namespace

// Caches per font its QFontMetricsF on the 96 dpi device and the width of every text measured;
// fonts are found by a linear search for an equal font, and texts by hash.
LineMeasure::Line LineMeasure::measure(const QFont &font, const QString &text)
{
    auto face = std::find_if(m_faces.begin(), m_faces.end(), [&](const Face &f) { return f.font == font; });
    if (face == m_faces.end())
        face = m_faces.insert(m_faces.end(), Face{font, QFontMetricsF(font, device96()), {}});
    auto width = face->widths.constFind(text);
    if (width == face->widths.constEnd())
        width = face->widths.insert(text, face->metrics.horizontalAdvance(text));
    return {*width, face->metrics.ascent(), face->metrics.descent()};
}

LaidOutText layoutText(const RichText &rich, const TextBox &box, LineMeasure *measure)
{
    LaidOutText out;
    // The inner width is the box width minus both horizontal gaps, never below 1.
    const double width = qMax(1.0, box.width - 2 * box.gapX);
    if (rich.text.isEmpty()) {
        // Empty text has no fragments, only the two vertical gaps as height.
        out.height = 2 * box.gapY;
        return out;
    }
    const QFont base = rich.spans.isEmpty() ? QFont() : rich.spans.first().font;
    // An alignment carried by the text (from RTF) overrides the box's.
    Qt::Alignment h = (rich.alignment ? rich.alignment : box.alignment) & Qt::AlignHorizontal_Mask;
    const bool bidi = hasRightToLeft(rich.text);
    // Most cells are one short line in one format: measured directly, without a text layout.
    if (!bidi && rich.spans.size() == 1 && rich.spans.first().script == 0 && !(h & Qt::AlignJustify)
        && !rich.text.contains(Break)) {
        LineMeasure::Line m;
        if (measure) {
            m = measure->measure(base, rich.text);
        } else {
            const QFontMetricsF fm(base, device96());
            m = {fm.horizontalAdvance(rich.text), fm.ascent(), fm.descent()};
        }
        const double w = m.width;
        // Only text that fits, or that may not wrap, is placed in one piece. With an inner width
        // of 100 and a text width of 40, right alignment puts it at gapX + 60 and centring at gapX
        // + 30. An unwrapped text wider than the box gets a negative share and overhangs.
        if (w <= width || !box.wordWrap) {
            double x = box.gapX;
            if (h & Qt::AlignRight)
                x += width - w;
            else if (h & Qt::AlignHCenter)
                x += (width - w) / 2;
            QString t = rich.text;
            while (t.endsWith(QLatin1Char(' ')))
                t.chop(1);
            // A text of only blanks adds no fragment but still gives the height of one line.
            if (!t.trimmed().isEmpty())
                out.fragments.append({t, base, rich.spans.first().color, QPointF(x, box.gapY + m.ascent), w});
            out.height = box.gapY * 2 + m.ascent + m.descent;
            return out;
        }
    }
    QTextOption option;
    option.setUseDesignMetrics(true);
    // Wraps at word boundaries, breaking inside a word only when it doesn't fit; without word wrap
    // only breaks start new lines.
    option.setWrapMode(box.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    // The template's alignment holds whatever the direction of the text: left is left. (A
    // justified text takes no AlignAbsolute: the layout spreads a line only when the alignment
    // is justification alone.)
    option.setAlignment((h & Qt::AlignJustify) ? Qt::Alignment(Qt::AlignJustify) : (h ? h : Qt::AlignLeft) | Qt::AlignAbsolute);
    option.setTextDirection(Qt::LeftToRight);
    const bool justify = option.alignment() & Qt::AlignJustify;

    // Left-to-right text is one layout. Text with right-to-left letters is laid out paragraph by
    // paragraph, each in the direction its first letter gives it (an Arabic name over a Russian
    // address), its lines kept within the object.
    QList<std::pair<qsizetype, qsizetype>> paragraphs;
    // Left-to-right text is one layout, in which Breaks are line breaks. Text with right-to-left
    // letters is cut at each Break, which belongs to neither part; "ab", Break, "cd" gives 0–2 and
    // 3–5.
    if (!bidi) {
        paragraphs.append({0, rich.text.size()});
    } else {
        qsizetype from = 0;
        for (qsizetype i = 0; i <= rich.text.size(); ++i)
            if (i == rich.text.size() || rich.text.at(i) == Break) {
                paragraphs.append({from, i});
                from = i + 1;
            }
    }
    double y = box.gapY;
    int lines = 0;
    for (const auto &[from, to] : paragraphs) {
        const QString text = rich.text.mid(from, to - from);
        // In mixed text a paragraph without right-to-left letters still uses the plain
        // left-to-right fragments.
        const bool rtlText = bidi && hasRightToLeft(text);
        const bool rtlParagraph = rtlText && startsRightToLeft(text);
        QTextOption paragraphOption = option;
        if (rtlParagraph)
            paragraphOption.setTextDirection(Qt::RightToLeft);
        // The layout only gets fonts; colour and script shift are applied when the fragments are
        // made.
        QTextLayout layout(text, base, const_cast<QPaintDevice *>(device96()));
        layout.setTextOption(paragraphOption);
        QList<QTextLayout::FormatRange> formats;
        formats.reserve(rich.spans.size());
        for (const TextSpan &s : rich.spans) {
            // Each span clipped to the paragraph, with its start made relative to the paragraph.
            const qsizetype a = qMax(from, s.start), b = qMin(to, s.start + s.length);
            if (a >= b)
                continue;
            QTextLayout::FormatRange f;
            f.start = int(a - from);
            f.length = int(b - a);
            f.format.setFont(s.font);
            formats.append(f);
        }
        layout.setFormats(formats);
        layout.beginLayout();
        for (;;) {
            // Lines are stacked through all paragraphs in one running y; lineSpacing follows every
            // line and is taken back once at the end.
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(box.gapX, y));
            y += line.height() + box.lineSpacing;
            ++lines;
        }
        layout.endLayout();
        for (int li = 0; li < layout.lineCount(); ++li) {
            const QTextLine line = layout.lineAt(li);
            qsizetype lineEnd = from + line.textStart() + line.textLength();
            while (lineEnd > from + line.textStart() && rich.text.at(lineEnd - 1) == Break)
                --lineEnd;
            // A justified line is spread unless it ends its paragraph.
            const bool spread = justify && li + 1 < layout.lineCount()
                && rich.text.at(lineEnd < rich.text.size() ? lineEnd : lineEnd - 1) != Break;
            if (rtlText)
                bidiFragments(rich, from, line, spread, rtlParagraph, out.fragments);
            else
                leftToRightFragments(rich, from, line, spread, justify, out.fragments);
        }
    }
    out.height = y - (lines ? box.lineSpacing : 0) + box.gapY;
    return out;
}

// Moves every fragment down for bottom or centre alignment, then keeps only those whose estimated
// top is inside the object.
void alignVertically(LaidOutText &laid, const TextBox &box, double objectHeight)
{
    double shift = 0;
    if (box.alignment & Qt::AlignBottom)
        shift = objectHeight - laid.height;
    else if (box.alignment & Qt::AlignVCenter)
        shift = (objectHeight - laid.height) / 2;
    // Text taller than the object is never moved up; it stays at the top and is cut below.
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

// Scales the point size by 96 / deviceDpi, so text drawn at the device's resolution has the pixel
// size it had in the 96 dpi layout: 10 pt at 120 dpi becomes 8 pt, 13.33 pixels either way.
QFont fontForDevice(const QFont &font, double deviceDpi)
{
    if (qFuzzyCompare(deviceDpi, 96.0))
        return font;
    QFont f = font;
    f.setPointSizeF(font.pointSizeF() * 96.0 / deviceDpi);
    return f;
}
