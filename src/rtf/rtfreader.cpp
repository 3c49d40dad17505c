/*
 * Parses RTF text into an intermediate list of paragraphs and tables, then builds a QTextDocument
 * from that list. Reader::parse walks the source one character or control word at a time. It keeps
 * a stack of group states so that character, paragraph and destination settings are inherited on
 * '{' and restored on '}'. Text is gathered into runs of equal formatting, runs into paragraphs,
 * and paragraphs into cells, rows and table items. Font, colour and list tables are read into
 * lookup maps along the way. Reader::render must come after parse: it turns the items into blocks,
 * lists and QTextTables, resolving font, colour and list indexes against those maps.
 */
#include "rtfreader.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Character properties of a group. Fonts and colours are indexes of their tables.
struct CharState
{
    int font = -1; // -1: the document's default font
    // In points: \fs gives half-points, so \fs24 sets 12.
    double size = 12;
    bool bold = false, italic = false, underline = false, strike = false;
    bool hidden = false;
    int color = -1, background = -1; // -1: automatic
    // 1 for superscript, -1 for subscript, 0 for neither, as set by \super, \sub and \nosupersub.
    int script = 0;

    // appendText relies on this equality to extend the last run instead of starting a new one when
    // the formatting has not changed.
    bool operator==(const CharState &) const = default;
};

// None means no marker. The numbered kinds map one to one onto QTextListFormat styles in
// listStyle; Bullet picks a symbol by level.
enum class ListKind { None, Bullet, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman };

// Paragraph properties as a group holds them; \pard resets them, and endParagraph copies them into
// the finished paragraph.
struct ParaState
{
    Qt::Alignment align = Qt::AlignLeft;
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0; // twips
    // Line spacing in twips: negative for an exact height, positive for a minimum, or with slMult
    // a multiple where 240 is single spacing (see blockFormat).
    int sl = 0;
    bool slMult = false;
    // Set by \intbl or a positive \itap; such paragraphs go into the current cell instead of the
    // item list.
    bool inTable = false;
    int ls = 0, ilvl = 0;              // list of the list tables
    ListKind pn = ListKind::None;      // older paragraph numbering
    // Zero-based level from \pnlvl N, stored as N-1 and kept within 0..8.
    int pnLevel = 0;
};

// Where the current group's text and control words go. Skip ignores everything except group
// nesting and \bin.
enum class Dest { Text, Skip, FontTable, ColorTable, ListTable, ListOverrides, Pn };

// One entry per open group: groupStart pushes a copy of the top, so inner groups inherit, and
// groupEnd pops it, so their changes end with the group.
struct State
{
    CharState ch;
    ParaState para;
    Dest dest = Dest::Text;
    int uc = 1;
};

// Text that shares one set of character properties.
struct Run
{
    QString text;
    CharState ch;
};

struct Para
{
    ParaState p;
    CharState end; // the character properties at its end: an empty paragraph's size
    // Empty when the paragraph has no text; insertParagraph then formats it from end.
    QList<Run> runs;
};

// One cell of a row definition. Words such as \clvmgf and \clcbpat fill it until \cellx commits
// it.
struct CellDef
{
    // Right edge in twips, measured on the same axis as Row::left.
    int right = 0;
    // vFirst and vCont mark the top and the lower cells of a vertical merge; hCont marks a cell
    // merged into the one on its left.
    bool vFirst = false, vCont = false, hCont = false;
    bool border = false;
    // Colour table index of the cell's shading, or -1 for none.
    int fill = -1;
};

// A finished table row: each cell's paragraphs and the cell definitions in \cellx order. The two
// lists may differ in length.
struct Row
{
    QList<QList<Para>> cells;
    QList<CellDef> defs;
    // From \trleft, in twips: the left edge of the first cell.
    int left = 0;
};

// A paragraph or a table, in document order.
struct Item
{
    Para para;
    QList<Row> rows; // a table when not empty
};

// Identifies a QTextList during rendering. ls and level identify a table list; for older numbering
// ls is 0 and the kind is part of the key.
struct ListKey
{
    int ls, level;
    ListKind pn;
    bool operator==(const ListKey &) const = default;
};
// QHash needs this for ListKey: all three fields are hashed, so keys that compare equal also hash
// equal.
size_t qHash(const ListKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.ls, k.level, int(k.pn));
}

// charset stays -1 when the entry has no \fcharset, which codePageOfCharset maps to 0.
struct Font
{
    QString name;
    int charset = -1;
};

// Maps an \fcharset value to a Windows code page number for decoding \'hh bytes. Any charset not
// listed, -1 included, returns 0 so the caller falls back to the document's code page.
int codePageOfCharset(int charset)
{
    switch (charset) {
    case 204: return 1251;
    case 238: return 1250;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 163: return 1258;
    case 222: return 874;
    case 77: return 10000;
    default: return 0; // the document's code page
    }
}

// Holds all parse state, the parsed items and the tables they index. parse() fills m_items;
// render() then writes them to a document and may be called after parse only.
class Reader
{
public:
    // rawBytes is true when the source came from bytes mapped through Latin-1, so each character
    // from 0x80 to 0xFF stands for one undecoded byte.
    Reader(const QString &source, bool rawBytes) : m_src(source), m_rawBytes(rawBytes) {}

    void parse();
    void render(QTextDocument *document);

private:
    // The innermost open group. The stack never becomes empty, because groupEnd keeps its bottom
    // entry.
    State &top() { return m_stack.last(); }
    void groupStart();
    void groupEnd();
    void controlWord(const QString &word, bool hasParam, int param);
    void textChar(QChar c);
    void byteChar(uchar b);
    void flushBytes();
    void appendText(const QString &text);
    void endParagraph();
    void endCell();
    void endRow();
    // After this the next finished row starts a new table item instead of extending the last one.
    void closeTable() { m_tableOpen = false; }
    bool destinationWord(const QString &word, bool starred);
    void listWord(const QString &word, bool hasParam, int param);
    int codePage() const;

    // Rendering.
    QTextCharFormat charFormat(const CharState &ch) const;
    QTextBlockFormat blockFormat(const ParaState &p) const;
    // fresh means the cursor's block is still empty and unused, so the paragraph takes it over
    // instead of inserting a new block.
    void insertParagraph(QTextCursor &cursor, const Para &para, bool &fresh);
    void insertTable(QTextCursor &cursor, const QList<Row> &rows);
    ListKind listKind(const ParaState &p) const;

    QString m_src;
    bool m_rawBytes;
    // Read position in m_src. parse advances it, and controlWord advances it past \bin data.
    qsizetype m_pos = 0;

    // Starts with the document-level state, so top() is valid before any '{'.
    QList<State> m_stack{State{}};
    bool m_starred = false; // "\*" seen: the next word names a destination to skip unless known
    int m_skipFallback = 0; // characters after \uN that stand in for it
    QByteArray m_bytes;     // escaped bytes waiting to be decoded together
    // The code page m_bytes will be decoded with. byteChar flushes before switching to another
    // page.
    int m_bytesCodePage = 0;

    // Document code page until \ansicpg or \mac changes it.
    int m_codePage = 1252;
    // Font number from \deff, used wherever a CharState's font is -1.
    int m_defaultFont = 0;
    QHash<int, Font> m_fonts;
    // The font table entry being read: its number from \f, its name text and its \fcharset. It is
    // stored on ';', on the next \f or on the group's end.
    int m_fontNo = -1;
    QString m_fontName;
    int m_fontCharset = -1;
    // Indexed in order of the ';' that close entries. An entry with no colour words is an invalid
    // QColor, meaning automatic.
    QList<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    // Tells an entry such as "\red0\green0\blue0;" (black) from a bare ";" (automatic).
    bool m_colorGiven = false;

    // List tables: the kinds of a list's levels by list id, and list ids by override number.
    QHash<int, QList<ListKind>> m_listLevels;
    // Maps an \ls override number to the \listid it points to. listKind follows this, then
    // m_listLevels.
    QHash<int, int> m_overrides;
    // The \list or \listoverride being read. The depths are the stack sizes at which those words
    // came, so groupEnd can tell when their groups close; 0 means none is open.
    QList<ListKind> m_curLevels;
    int m_curListId = 0, m_curOverrideLs = 0;
    int m_listDepth = 0, m_overrideDepth = 0;

    // The paragraph whose runs are being collected.
    Para m_para;
    // The format of an empty group in a paragraph without text ("{\\f1\\fs24 }\\par"): the size of
    // the empty paragraph.
    std::optional<CharState> m_emptyRun;
    // Paragraphs of the current cell, and the cells already ended in the current row.
    QList<Para> m_cell;
    QList<QList<Para>> m_rowCells;
    // Cell definitions of the current row, cleared by \trowd. They persist past \row, so a
    // following row without \trowd reuses them.
    QList<CellDef> m_defs;
    CellDef m_pendingDef;
    int m_rowLeft = 0;
    // True while the next row belongs to the last table item.
    bool m_tableOpen = false;
    // The result of parse, in document order.
    QList<Item> m_items;

    // The lists while the document is made: items of a list read as one list even when other
    // paragraphs stand between them; the older numbering restarts after such a paragraph.
    QHash<ListKey, QTextList *> m_lists;
};

// Takes the group's font, or the default font when it has none, and maps that font's charset to a
// code page. For example \f1 declared with \fcharset204 gives 1251. Unknown fonts or charsets fall
// back to m_codePage.
int Reader::codePage() const
{
    const int font = m_stack.last().ch.font < 0 ? m_defaultFont : m_stack.last().ch.font;
    const int cp = codePageOfCharset(m_fonts.value(font).charset);
    return cp ? cp : m_codePage;
}

// Decodes all pending bytes at once with one code page, so a character whose encoding spans
// several \'hh escapes decodes as one.
void Reader::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    QString text;
    // Latin-1 is the fallback when no windows-1252 decoder is available. Code page 0 can only
    // arrive here from \ansicpg0, which controlWord ignores, so it is treated as 1252.
    if (m_bytesCodePage == 1252 || m_bytesCodePage == 0) {
        text = QString::fromLatin1(m_bytes);
        // Windows-1252 differs from Latin-1 in 0x80-0x9F only; the decoder knows them.
        QStringDecoder d("windows-1252");
        if (d.isValid())
            text = d(m_bytes);
    } else {
        QStringDecoder d(QStringLiteral("windows-%1").arg(m_bytesCodePage).toLatin1().constData());
        // Code page 10000 comes from \mac or a matching charset, and has no "windows-" decoder
        // name.
        if (m_bytesCodePage == 10000)
            d = QStringDecoder("macintosh");
        // A code page the decoder does not know is read as Latin-1 rather than dropped.
        text = d.isValid() ? d(m_bytes) : QString::fromLatin1(m_bytes);
    }
    m_bytes.clear();
    // The decoded text goes where the group's bytes would have gone; any other destination
    // discards it.
    if (top().dest == Dest::FontTable)
        m_fontName += text;
    else if (top().dest == Dest::Text)
        appendText(text);
}

// Queues one byte from \'hh or raw input. It is dropped while fallback characters are being
// skipped, or when the destination collects no text.
void Reader::byteChar(uchar b)
{
    if (m_skipFallback > 0) {
        --m_skipFallback;
        return;
    }
    if (top().dest != Dest::Text && top().dest != Dest::FontTable)
        return;
    // Inside the font table the charset of the entry being declared decides, because the group's
    // font number does not refer to that entry.
    const int cp = top().dest == Dest::FontTable ? (codePageOfCharset(m_fontCharset) ? codePageOfCharset(m_fontCharset)
                                                                                     : m_codePage)
                                                 : codePage();
    // A change of code page decodes what is queued first, so each batch uses one page.
    if (!m_bytes.isEmpty() && cp != m_bytesCodePage)
        flushBytes();
    m_bytesCodePage = cp;
    m_bytes += char(b);
}

// Hidden (\v) text is dropped. Otherwise text joins the last run when the properties match, so
// runs only split where formatting changes.
void Reader::appendText(const QString &text)
{
    if (text.isEmpty() || top().ch.hidden)
        return;
    const CharState &ch = top().ch;
    if (!m_para.runs.isEmpty() && m_para.runs.last().ch == ch)
        m_para.runs.last().text += text;
    else
        m_para.runs.append({text, ch});
}

// Handles one literal character. Depending on the destination it may close a colour or font entry,
// extend a font name or add text.
void Reader::textChar(QChar c)
{
    if (m_skipFallback > 0) {
        --m_skipFallback;
        return;
    }
    const Dest dest = top().dest;
    if (dest == Dest::ColorTable) {
        // Each ';' closes a colour entry: "\red255\green0\blue0;" appends QColor(255,0,0), a bare
        // ";" appends an invalid colour, and the components reset for the next entry.
        if (c == QLatin1Char(';')) {
            m_colors.append(m_colorGiven ? QColor(m_red, m_green, m_blue) : QColor());
            m_red = m_green = m_blue = 0;
            m_colorGiven = false;
        }
        return;
    }
    if (dest == Dest::FontTable) {
        // Bytes queued before this character belong in front of it in the font name.
        flushBytes();
        if (c == QLatin1Char(';')) {
            // An entry without an \f number is not stored, but its name is still cleared.
            if (m_fontNo >= 0)
                m_fonts.insert(m_fontNo, {m_fontName.trimmed(), m_fontCharset});
            m_fontName.clear();
        } else {
            m_fontName += c;
        }
        return;
    }
    if (dest != Dest::Text)
        return;
    flushBytes();
    appendText(QString(c));
}

// Queued bytes are decoded under the outer state before it is copied. The fallback count does not
// carry into a new group.
void Reader::groupStart()
{
    flushBytes();
    m_skipFallback = 0;
    m_stack.append(m_stack.last());
}

// Closes a group and finishes whatever that group's end completes: a font entry, a list, a list
// override or older numbering.
void Reader::groupEnd()
{
    flushBytes();
    m_skipFallback = 0;
    // The bottom state is kept, so an extra '}' only flushes.
    if (m_stack.size() <= 1)
        return;
    const State closing = m_stack.takeLast();
    const int depth = int(m_stack.size());
    // Stores an entry the group closed without a ';'.
    if (closing.dest == Dest::FontTable && m_fontNo >= 0 && !m_fontName.trimmed().isEmpty()) {
        m_fonts.insert(m_fontNo, {m_fontName.trimmed(), m_fontCharset});
        m_fontName.clear();
    }
    // m_listDepth is the stack size when \list was read, inside the \list group. Example: \list
    // read at size 3; its '}' leaves size 2, which is below 3, so the list's levels are stored
    // under its id.
    if (m_listDepth > depth) {
        if (m_curListId)
            m_listLevels.insert(m_curListId, m_curLevels);
        m_listDepth = 0;
    }
    if (m_overrideDepth > depth) {
        if (m_curOverrideLs)
            m_overrides.insert(m_curOverrideLs, m_curListId);
        m_overrideDepth = 0;
    }
    // Remembers the properties of an inner text group that ends while the paragraph has no runs,
    // such as "{\f1\fs24 }". endParagraph then sizes the empty paragraph from it.
    if (closing.dest == Dest::Text && top().dest == Dest::Text && m_para.runs.isEmpty())
        m_emptyRun = closing.ch;
    // The older numbering is a group of its own inside the paragraph: it numbers the paragraph.
    if (closing.dest == Dest::Pn && top().dest != Dest::Pn) {
        top().para.pn = closing.para.pn;
        top().para.pnLevel = closing.para.pnLevel;
    }
}

// Completes m_para with the group's paragraph properties and its end format. It files the
// paragraph into the current cell when it is in a table, or as a new item otherwise.
void Reader::endParagraph()
{
    flushBytes();
    m_para.p = top().para;
    // Only an empty paragraph uses the remembered empty-group format; m_emptyRun is cleared either
    // way so it cannot leak into the next paragraph.
    m_para.end = m_para.runs.isEmpty() && m_emptyRun ? *m_emptyRun : top().ch;
    m_emptyRun.reset();
    if (m_para.p.inTable) {
        m_cell.append(m_para);
    } else {
        if (!m_rowCells.isEmpty() || !m_cell.isEmpty())
            endRow(); // a row its writer never ended
        // A paragraph outside a table ends the table, so a later row starts a new one.
        closeTable();
        m_items.append(Item{m_para, {}});
    }
    m_para = Para{};
}

// Ends the current paragraph and the cell. The paragraph counts as in a table even without \intbl,
// since \cell implies it.
void Reader::endCell()
{
    flushBytes();
    m_para.p = top().para;
    m_para.p.inTable = true;
    m_para.end = m_para.runs.isEmpty() && m_emptyRun ? *m_emptyRun : top().ch;
    m_emptyRun.reset();
    m_cell.append(m_para);
    m_para = Para{};
    m_rowCells.append(m_cell);
    m_cell.clear();
}

// Turns the collected cells into a Row with the current definitions and adds it to the open table
// item, or to a new one.
void Reader::endRow()
{
    // A cell that has paragraphs but no \cell still counts as the row's last cell.
    if (!m_cell.isEmpty()) {
        m_rowCells.append(m_cell);
        m_cell.clear();
    }
    if (m_rowCells.isEmpty())
        return;
    Row row{m_rowCells, m_defs, m_rowLeft};
    m_rowCells.clear();
    // A new item starts when the table was closed or when the last item is a paragraph.
    if (!m_tableOpen || m_items.isEmpty() || m_items.last().rows.isEmpty())
        m_items.append(Item{});
    m_items.last().rows.append(row);
    m_tableOpen = true;
}

// Destinations that change where text goes. Returns false for a word that is not one.
bool Reader::destinationWord(const QString &word, bool starred)
{
    // Destinations whose whole group is dropped, whether or not they are starred.
    static const QStringList skipped{
        QStringLiteral("stylesheet"), QStringLiteral("info"), QStringLiteral("pict"), QStringLiteral("object"),
        QStringLiteral("header"), QStringLiteral("headerl"), QStringLiteral("headerr"), QStringLiteral("headerf"),
        QStringLiteral("footer"), QStringLiteral("footerl"), QStringLiteral("footerr"), QStringLiteral("footerf"),
        QStringLiteral("footnote"), QStringLiteral("annotation"), QStringLiteral("atnid"), QStringLiteral("atnauthor"),
        QStringLiteral("fldinst"), QStringLiteral("xe"), QStringLiteral("tc"), QStringLiteral("txe"), QStringLiteral("rxe"),
        QStringLiteral("nonesttables"), QStringLiteral("pntext"), QStringLiteral("listtext"), QStringLiteral("filetbl"),
        QStringLiteral("revtbl"), QStringLiteral("bkmkstart"), QStringLiteral("bkmkend"), QStringLiteral("shp"),
        QStringLiteral("nonshppict"), QStringLiteral("do"), QStringLiteral("template"), QStringLiteral("comment"),
        QStringLiteral("ftnsep"), QStringLiteral("ftnsepc"), QStringLiteral("ftncn"), QStringLiteral("aftnsep"),
        QStringLiteral("aftnsepc"), QStringLiteral("aftncn"), QStringLiteral("private"), QStringLiteral("userprops")};
    State &s = top();
    if (word == QLatin1String("fonttbl")) {
        s.dest = Dest::FontTable;
    } else if (word == QLatin1String("colortbl")) {
        s.dest = Dest::ColorTable;
    } else if (word == QLatin1String("listtable")) {
        s.dest = Dest::ListTable;
    } else if (word == QLatin1String("listoverridetable")) {
        s.dest = Dest::ListOverrides;
    } else if (word == QLatin1String("pn")) {
        // Each \pn group starts from no numbering, so only its own words decide the kind and
        // level.
        s.dest = Dest::Pn;
        s.para.pn = ListKind::None;
        s.para.pnLevel = 0;
    } else if (skipped.contains(word) || starred) {
        s.dest = Dest::Skip;
    } else {
        return false;
    }
    return true;
}

// Handles words inside the list table, the list override table and \pn groups. What they build is
// stored by groupEnd or taken over by the enclosing paragraph.
void Reader::listWord(const QString &word, bool hasParam, int param)
{
    const int depth = int(m_stack.size());
    if (top().dest == Dest::ListTable) {
        // A new \list starts with no levels and no id. Its depth lets groupEnd store it when the
        // \list group closes.
        if (word == QLatin1String("list")) {
            m_curLevels.clear();
            m_curListId = 0;
            m_listDepth = depth;
        } else if (word == QLatin1String("listlevel")) {
            // Each \listlevel adds a level that reads as Decimal until \levelnfc names a kind.
            m_curLevels.append(ListKind::Decimal);
        } else if ((word == QLatin1String("levelnfc") || word == QLatin1String("levelnfcn")) && !m_curLevels.isEmpty()) {
            ListKind k = ListKind::Decimal;
            switch (param) {
            case 1: k = ListKind::UpperRoman; break;
            case 2: k = ListKind::LowerRoman; break;
            case 3: k = ListKind::UpperAlpha; break;
            case 4: k = ListKind::LowerAlpha; break;
            case 23: k = ListKind::Bullet; break;
            case 255: k = ListKind::None; break;
            default: k = ListKind::Decimal; break;
            }
            m_curLevels.last() = k;
        } else if (word == QLatin1String("listid") && hasParam && m_listDepth) {
            m_curListId = param;
        }
    } else if (top().dest == Dest::ListOverrides) {
        // Each \listoverride links its \ls number to a \listid; groupEnd stores the pair when the
        // override's group closes.
        if (word == QLatin1String("listoverride")) {
            m_curListId = 0;
            m_curOverrideLs = 0;
            m_overrideDepth = depth;
        } else if (word == QLatin1String("listid") && hasParam) {
            m_curListId = param;
        } else if (word == QLatin1String("ls") && hasParam) {
            m_curOverrideLs = param;
        }
    } else if (top().dest == Dest::Pn) {
        ParaState &p = top().para;
        // A bullet set here is not replaced by the numbering-style words below.
        if (word == QLatin1String("pnlvlblt")) {
            p.pn = ListKind::Bullet;
        } else if (word == QLatin1String("pnlvlbody")) {
            if (p.pn == ListKind::None)
                p.pn = ListKind::Decimal;
        } else if (word == QLatin1String("pnlvl") && hasParam) {
            // \pnlvl N gives level N-1: \pnlvl3 gives 2, and \pnlvl0 gives 0.
            p.pnLevel = qBound(0, param - 1, 8);
            if (p.pn == ListKind::None)
                p.pn = ListKind::Decimal;
        } else if (word == QLatin1String("pnlvlcont")) {
            p.pn = ListKind::None;
        } else if (p.pn != ListKind::Bullet) {
            if (word == QLatin1String("pndec"))
                p.pn = ListKind::Decimal;
            else if (word == QLatin1String("pnucltr"))
                p.pn = ListKind::UpperAlpha;
            else if (word == QLatin1String("pnlcltr"))
                p.pn = ListKind::LowerAlpha;
            else if (word == QLatin1String("pnucrm"))
                p.pn = ListKind::UpperRoman;
            else if (word == QLatin1String("pnlcrm"))
                p.pn = ListKind::LowerRoman;
        }
    }
}

// Applies one control word to the current group's state or to the structures being built.
void Reader::controlWord(const QString &word, bool hasParam, int param)
{
    const bool starred = m_starred;
    m_starred = false;
    // \bin is handled before the fallback and skip checks, because its parameter counts raw bytes
    // that must never be parsed. A negative count skips nothing.
    if (word == QLatin1String("bin")) {
        m_pos += std::max(0, param); // binary data of a skipped picture
        return;
    }
    if (m_skipFallback > 0) {
        --m_skipFallback;
        return;
    }
    // Destination words change only the group's destination; bytes queued so far are decoded under
    // the old one first.
    if (destinationWord(word, starred)) {
        flushBytes();
        return;
    }
    State &s = top();
    switch (s.dest) {
    case Dest::Skip:
        return;
    case Dest::FontTable:
        // \f starts a new entry. The previous one is stored here if it has a name but had no ';'.
        if (word == QLatin1String("f")) {
            flushBytes();
            if (m_fontNo >= 0 && !m_fontName.trimmed().isEmpty())
                m_fonts.insert(m_fontNo, {m_fontName.trimmed(), m_fontCharset});
            m_fontNo = param;
            m_fontName.clear();
            m_fontCharset = -1;
        } else if (word == QLatin1String("fcharset")) {
            m_fontCharset = param;
        } else if (word == QLatin1String("u") && hasParam) {
            m_fontName += QChar(ushort(param < 0 ? param + 65536 : param));
            m_skipFallback = s.uc;
        }
        return;
    case Dest::ColorTable:
        if (word == QLatin1String("red"))
            m_red = param, m_colorGiven = true;
        else if (word == QLatin1String("green"))
            m_green = param, m_colorGiven = true;
        else if (word == QLatin1String("blue"))
            m_blue = param, m_colorGiven = true;
        return;
    case Dest::ListTable:
    case Dest::ListOverrides:
    case Dest::Pn:
        listWord(word, hasParam, param);
        return;
    case Dest::Text:
        break;
    }

    CharState &ch = s.ch;
    ParaState &p = s.para;
    // A toggle is on with no parameter or a non-zero one: \b sets bold and \b0 clears it.
    const bool on = !hasParam || param != 0;
    static const QHash<QString, QChar> symbols{
        {QStringLiteral("emdash"), QChar(0x2014)},    {QStringLiteral("endash"), QChar(0x2013)},
        {QStringLiteral("bullet"), QChar(0x2022)},    {QStringLiteral("lquote"), QChar(0x2018)},
        {QStringLiteral("rquote"), QChar(0x2019)},    {QStringLiteral("ldblquote"), QChar(0x201C)},
        {QStringLiteral("rdblquote"), QChar(0x201D)}, {QStringLiteral("emspace"), QChar(0x2003)},
        {QStringLiteral("enspace"), QChar(0x2002)},   {QStringLiteral("qmspace"), QChar(0x2005)},
        {QStringLiteral("tab"), QChar(u'\t')},        {QStringLiteral("line"), QChar::LineSeparator},
        {QStringLiteral("zwj"), QChar(0x200D)},       {QStringLiteral("zwnj"), QChar(0x200C)},
        {QStringLiteral("ltrmark"), QChar(0x200E)},   {QStringLiteral("rtlmark"), QChar(0x200F)}};

    // Same signed-to-unsigned mapping as in the font table. The next uc characters are then the
    // fallback and are skipped.
    if (word == QLatin1String("u") && hasParam) {
        flushBytes();
        appendText(QString(QChar(ushort(param < 0 ? param + 65536 : param))));
        m_skipFallback = s.uc;
        return;
    }
    if (const auto it = symbols.constFind(word); it != symbols.constEnd()) {
        flushBytes();
        appendText(QString(*it));
        return;
    }
    // Queued bytes are decoded before any structural word, so they stay in the paragraph or cell
    // they were typed in.
    flushBytes();
    // Section and page breaks end only the paragraph. \nestcell ends a paragraph, not a cell.
    if (word == QLatin1String("par") || word == QLatin1String("sect") || word == QLatin1String("page")
        || word == QLatin1String("nestcell")) {
        endParagraph();
    } else if (word == QLatin1String("cell")) {
        endCell();
    } else if (word == QLatin1String("row")) {
        endRow();
    } else if (word == QLatin1String("trowd")) {
        m_defs.clear();
        m_pendingDef = CellDef{};
        m_rowLeft = 0;
    } else if (word == QLatin1String("trleft")) {
        m_rowLeft = param;
    } else if (word == QLatin1String("cellx")) {
        m_pendingDef.right = param;
        m_defs.append(m_pendingDef);
        m_pendingDef = CellDef{};
    } else if (word == QLatin1String("clvmgf")) {
        m_pendingDef.vFirst = true;
    } else if (word == QLatin1String("clvmrg")) {
        m_pendingDef.vCont = true;
    } else if (word == QLatin1String("clmrg")) {
        m_pendingDef.hCont = true;
    } else if (word.startsWith(QLatin1String("clbrdr"))) {
        m_pendingDef.border = true;
    } else if (word == QLatin1String("brdrnone") || word == QLatin1String("brdrnil")) {
        m_pendingDef.border = false;
    } else if (word == QLatin1String("clcbpat")) {
        m_pendingDef.fill = param;
    } else if (word == QLatin1String("intbl")) {
        p.inTable = true;
    } else if (word == QLatin1String("itap")) {
        // \itap0 leaves the table and any positive depth enters it; depth beyond that is not kept.
        p.inTable = param > 0;
    } else if (word == QLatin1String("pard")) {
        p = ParaState{};
    } else if (word == QLatin1String("plain")) {
        ch = CharState{};
    } else if (word == QLatin1String("ql")) {
        p.align = Qt::AlignLeft;
    } else if (word == QLatin1String("qc")) {
        p.align = Qt::AlignHCenter;
    } else if (word == QLatin1String("qr")) {
        p.align = Qt::AlignRight;
    } else if (word == QLatin1String("qj")) {
        p.align = Qt::AlignJustify;
    } else if (word == QLatin1String("li")) {
        p.li = param;
    } else if (word == QLatin1String("ri")) {
        p.ri = param;
    } else if (word == QLatin1String("fi")) {
        p.fi = param;
    } else if (word == QLatin1String("sb")) {
        p.sb = param;
    } else if (word == QLatin1String("sa")) {
        p.sa = param;
    } else if (word == QLatin1String("sl")) {
        p.sl = param;
    } else if (word == QLatin1String("slmult")) {
        p.slMult = param == 1;
    } else if (word == QLatin1String("ls")) {
        p.ls = param;
    } else if (word == QLatin1String("ilvl")) {
        p.ilvl = qBound(0, param, 8);
    } else if (word == QLatin1String("f")) {
        ch.font = param;
    } else if (word == QLatin1String("fs")) {
        // \fs0 or a negative size is ignored, so the size stays positive.
        if (param > 0)
            ch.size = param / 2.0;
    } else if (word == QLatin1String("b")) {
        ch.bold = on;
    } else if (word == QLatin1String("i")) {
        ch.italic = on;
    } else if (word == QLatin1String("ulnone")) {
        ch.underline = false;
    } else if (word.startsWith(QLatin1String("ul")) && word != QLatin1String("ulc")) {
        ch.underline = on;
    } else if (word == QLatin1String("v")) {
        ch.hidden = on;
    } else if (word == QLatin1String("strike") || word == QLatin1String("striked")) {
        ch.strike = on;
    } else if (word == QLatin1String("cf")) {
        ch.color = param;
    } else if (word == QLatin1String("cb") || word == QLatin1String("highlight") || word == QLatin1String("chcbpat")) {
        // \cb0 and \highlight0 mean no background (-1). \chcbpat0 keeps index 0.
        ch.background = param > 0 || word == QLatin1String("chcbpat") ? param : -1;
    } else if (word == QLatin1String("super")) {
        ch.script = 1;
    } else if (word == QLatin1String("sub")) {
        ch.script = -1;
    } else if (word == QLatin1String("nosupersub")) {
        ch.script = 0;
    } else if (word == QLatin1String("uc")) {
        s.uc = std::max(0, param);
    } else if (word == QLatin1String("ansicpg")) {
        if (param > 0)
            m_codePage = param;
    } else if (word == QLatin1String("deff")) {
        m_defaultFont = param;
    } else if (word == QLatin1String("mac")) {
        m_codePage = 10000;
    }
}

// Scans the source once. '{' and '}' drive the group stack, \'hh and raw high characters become
// bytes, control words and symbols go to controlWord or textChar, and everything else is text.
void Reader::parse()
{
    const qsizetype n = m_src.size();
    while (m_pos < n) {
        const QChar c = m_src.at(m_pos);
        if (c == QLatin1Char('{')) {
            ++m_pos;
            groupStart();
            continue;
        }
        if (c == QLatin1Char('}')) {
            ++m_pos;
            groupEnd();
            continue;
        }
        // Line breaks in the source are formatting only, not text.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            ++m_pos;
            continue;
        }
        if (c != QLatin1Char('\\')) {
            ++m_pos;
            // With raw input, 0x80-0xFF are bytes of the document's code page and wait for
            // decoding, instead of being read as Latin-1 characters.
            if (m_rawBytes && c.unicode() >= 0x80 && c.unicode() <= 0xFF)
                byteChar(uchar(c.unicode()));
            else if (c == QLatin1Char('\t'))
                controlWord(QStringLiteral("tab"), false, 0);
            else if (c.unicode() >= 0x20)
                textChar(c);
            continue;
        }
        // A backslash as the last character is ignored.
        if (m_pos + 1 >= n)
            break;
        const QChar d = m_src.at(m_pos + 1);
        // Always consumes four characters; if the two after \' are not hex, the escape is dropped.
        if (d == QLatin1Char('\'')) {
            bool ok = false;
            const int b = m_src.mid(m_pos + 2, 2).toInt(&ok, 16);
            m_pos += 4;
            if (ok)
                byteChar(uchar(b));
            continue;
        }
        // A control symbol: a backslash followed by one character that is not an ASCII letter.
        if (!(d.isLetter() && d.unicode() < 0x80)) {
            m_pos += 2;
            if (d == QLatin1Char('*')) {
                m_starred = true;
            } else if (d == QLatin1Char('\\') || d == QLatin1Char('{') || d == QLatin1Char('}')) {
                textChar(d);
            } else if (d == QLatin1Char('~')) {
                textChar(QChar(0xA0));
            } else if (d == QLatin1Char('-')) {
                textChar(QChar(0xAD));
            } else if (d == QLatin1Char('_')) {
                textChar(QChar(0x2011));
            } else if (d == QLatin1Char('\r') || d == QLatin1Char('\n')) {
                controlWord(QStringLiteral("par"), false, 0);
            } else if (m_skipFallback > 0) {
                --m_skipFallback;
            }
            continue;
        }
        // Control word names are runs of ASCII letters.
        qsizetype j = m_pos + 1;
        while (j < n && m_src.at(j).unicode() < 0x80 && m_src.at(j).isLetter())
            ++j;
        const QString word = m_src.mid(m_pos + 1, j - m_pos - 1);
        bool hasParam = false;
        int param = 0;
        qsizetype k = j;
        // The parameter is an optional '-' followed by digits. "\li-" alone fails toInt, so
        // hasParam is false and param is 0.
        if (k < n && (m_src.at(k) == QLatin1Char('-') || m_src.at(k).isDigit())) {
            ++k;
            while (k < n && m_src.at(k).isDigit())
                ++k;
            bool ok = false;
            param = m_src.mid(j, k - j).toInt(&ok);
            hasParam = ok;
        }
        // One space after a control word is its delimiter, not text.
        if (k < n && m_src.at(k) == QLatin1Char(' '))
            ++k;
        m_pos = k;
        controlWord(word, hasParam, param);
    }
    // A final paragraph with text but no \par is kept, and so is a row without \row.
    flushBytes();
    if (!m_para.runs.isEmpty())
        endParagraph();
    if (!m_rowCells.isEmpty() || !m_cell.isEmpty())
        endRow();
}

// Numbered lists (\ls above 0) are resolved through the override table to the list's level kinds.
// A missing override or a level beyond the defined ones reads as Bullet. Without \ls the older
// numbering's kind is used.
ListKind Reader::listKind(const ParaState &p) const
{
    if (p.ls > 0) {
        const auto ov = m_overrides.constFind(p.ls);
        if (ov == m_overrides.constEnd())
            return ListKind::Bullet; // a list whose table is missing still reads as one
        const QList<ListKind> levels = m_listLevels.value(*ov);
        return p.ilvl < levels.size() ? levels.at(p.ilvl) : ListKind::Bullet;
    }
    return p.pn;
}

QTextCharFormat Reader::charFormat(const CharState &ch) const
{
    QTextCharFormat f;
    // A font number missing from the table gives an empty name, and the family is then left unset.
    const QString family = m_fonts.value(ch.font < 0 ? m_defaultFont : ch.font).name;
    if (!family.isEmpty())
        f.setFontFamilies(QStringList{family});
    f.setFontPointSize(ch.size);
    f.setFontWeight(ch.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(ch.italic);
    f.setFontUnderline(ch.underline);
    f.setFontStrikeOut(ch.strike);
    // A colour index outside the table or an automatic entry sets no colour.
    if (ch.color >= 0 && ch.color < m_colors.size() && m_colors.at(ch.color).isValid())
        f.setForeground(m_colors.at(ch.color));
    if (ch.background >= 0 && ch.background < m_colors.size() && m_colors.at(ch.background).isValid())
        f.setBackground(m_colors.at(ch.background));
    if (ch.script)
        f.setVerticalAlignment(ch.script > 0 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignSubScript);
    return f;
}

// Lengths: twips to the document's pixels (96 per inch).
double px(int twips)
{
    return twips / 15.0;
}

// Converts paragraph properties to a block format, with lengths in pixels.
QTextBlockFormat Reader::blockFormat(const ParaState &p) const
{
    QTextBlockFormat f;
    // AlignAbsolute keeps left-aligned text on the left whatever the layout direction.
    f.setAlignment(p.align == Qt::AlignLeft ? Qt::Alignment(Qt::AlignLeft | Qt::AlignAbsolute) : p.align);
    const bool list = listKind(p) != ListKind::None;
    // A list item's indents are its list's: the marker stands in the indent.
    if (!list) {
        f.setLeftMargin(px(p.li));
        f.setTextIndent(px(p.fi));
    }
    f.setRightMargin(px(p.ri));
    f.setTopMargin(px(p.sb));
    f.setBottomMargin(px(p.sa));
    // \sl360\slmult1 gives 150% proportional height, \sl-240 a fixed 16 px, and \sl240 without
    // \slmult a minimum of 16 px.
    if (p.sl != 0) {
        if (p.slMult && p.sl > 0)
            f.setLineHeight(p.sl * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (p.sl < 0)
            f.setLineHeight(px(-p.sl), QTextBlockFormat::FixedHeight);
        else
            f.setLineHeight(px(p.sl), QTextBlockFormat::MinimumHeight);
    }
    return f;
}

// Bullet styles cycle by level, so level 4 gives 4 % 3 = 1, a circle. Any kind not listed falls to
// the bullets.
QTextListFormat::Style listStyle(ListKind k, int level)
{
    switch (k) {
    case ListKind::Decimal: return QTextListFormat::ListDecimal;
    case ListKind::LowerAlpha: return QTextListFormat::ListLowerAlpha;
    case ListKind::UpperAlpha: return QTextListFormat::ListUpperAlpha;
    case ListKind::LowerRoman: return QTextListFormat::ListLowerRoman;
    case ListKind::UpperRoman: return QTextListFormat::ListUpperRoman;
    default: break;
    }
    static const QTextListFormat::Style bullets[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                     QTextListFormat::ListSquare};
    return bullets[level % 3];
}

// Writes one paragraph at the cursor, then attaches its block to a QTextList when the paragraph is
// a list item.
void Reader::insertParagraph(QTextCursor &cursor, const Para &para, bool &fresh)
{
    const QTextBlockFormat bf = blockFormat(para.p);
    // The block's character format comes from the first run, or from the end format when there are
    // none, so an empty paragraph gets that size.
    const QTextCharFormat endFormat = charFormat(para.runs.isEmpty() ? para.end : para.runs.first().ch);
    if (fresh) {
        cursor.setBlockFormat(bf);
        cursor.setBlockCharFormat(endFormat);
    } else {
        cursor.insertBlock(bf, endFormat);
    }
    fresh = false;
    for (const Run &r : para.runs)
        cursor.insertText(r.text, charFormat(r.ch));

    const ListKind kind = listKind(para.p);
    if (kind == ListKind::None) {
        // The older numbering starts again after a paragraph that is no list item.
        for (auto it = m_lists.begin(); it != m_lists.end();)
            it = it.key().ls == 0 ? m_lists.erase(it) : std::next(it);
        return;
    }
    // Table lists use \ilvl and older numbering uses \pnlvl.
    const int level = para.p.ls > 0 ? para.p.ilvl : para.p.pnLevel;
    // For table lists the kind is left out of the key, so all items of one \ls and level share a
    // list. For older numbering the kind is kept, so bullets and numbers at one level stay apart.
    const ListKey key{para.p.ls, level, para.p.ls > 0 ? ListKind::None : kind};
    QTextList *list = m_lists.value(key);
    if (list) {
        list->add(cursor.block());
    } else {
        QTextListFormat lf;
        lf.setStyle(listStyle(kind, level));
        // Indent one step per level, so level 0 is indented once.
        lf.setIndent(level + 1);
        m_lists.insert(key, cursor.createList(lf));
    }
}

// Builds a QTextTable whose columns come from the cell edges of all rows. Cells spanning several
// columns and vertically merged cells become merges after the text is in.
void Reader::insertTable(QTextCursor &cursor, const QList<Row> &sourceRows)
{
    // Each row's cells as edges on one axis; the columns are the spaces between all edges.
    QList<Row> rows = sourceRows;
    QList<int> edges;
    for (Row &r : rows) {
        // A row with more cells than definitions gets extra cells one inch (1440 twips) wide after
        // its last edge.
        int last = r.defs.isEmpty() ? r.left : r.defs.last().right;
        while (r.defs.size() < r.cells.size()) {
            last += 1440;
            CellDef d;
            d.right = last;
            r.defs.append(d);
        }
        edges << r.left;
        for (const CellDef &d : std::as_const(r.defs))
            edges << d.right;
    }
    std::sort(edges.begin(), edges.end());
    QList<int> cuts;
    for (int e : std::as_const(edges))
        if (cuts.isEmpty() || e - cuts.last() > 20) // edges a point apart are one
            cuts << e;
    // Index of the cut nearest to an edge; ties go to the lower index.
    const auto column = [&cuts](int edge) {
        qsizetype best = 0;
        for (qsizetype i = 1; i < cuts.size(); ++i)
            if (std::abs(cuts.at(i) - edge) < std::abs(cuts.at(best) - edge))
                best = i;
        return int(best);
    };
    // Example: edges 0, 2880, 2890 and 5760 give cuts 0, 2880 and 5760, since 2890 is within 20 of
    // 2880. That makes 2 columns of 192 px each.
    const int columns = std::max(1, int(cuts.size()) - 1);

    QTextTableFormat tf;
    QList<QTextLength> widths;
    for (int i = 0; i < columns; ++i)
        widths << QTextLength(QTextLength::FixedLength, cuts.size() > 1 ? px(cuts.at(i + 1) - cuts.at(i)) : 100);
    tf.setColumnWidthConstraints(widths);
    bool borders = false;
    for (const Row &r : std::as_const(rows))
        for (const CellDef &d : r.defs)
            borders = borders || d.border;
    // The whole table gets borders when any cell asked for one.
    tf.setBorder(borders ? 1 : 0);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setBorderCollapse(true);
    tf.setCellSpacing(0);
    tf.setCellPadding(3);
    tf.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);

    QTextTable *table = cursor.insertTable(int(rows.size()), columns, tf);
    struct Span
    {
        int row, col, cols;
        bool vFirst, vCont;
        int fill;
    };
    QList<Span> spans;
    for (int r = 0; r < rows.size(); ++r) {
        const Row &row = rows.at(r);
        int left = row.left;
        for (int k = 0; k < row.cells.size(); ++k) {
            const CellDef &d = row.defs.at(k);
            // Clamping keeps each cell at least one column wide and inside the table, even when
            // its edges snap to the same cut.
            const int c0 = std::min(column(left), columns - 1);
            const int c1 = std::max(c0 + 1, std::min(column(d.right), columns));
            left = d.right;
            // A horizontally merged cell widens the previous span in the same row; its own
            // paragraphs are not inserted.
            if (d.hCont && !spans.isEmpty() && spans.last().row == r) {
                spans.last().cols = c1 - spans.last().col;
                continue;
            }
            spans.append({r, c0, c1 - c0, d.vFirst, d.vCont, d.fill});
            if (d.vCont)
                continue; // the cell above holds the text
            // The cell's first block already exists, so the first paragraph takes it over.
            QTextCursor cc = table->cellAt(r, c0).firstCursorPosition();
            bool fresh = true;
            for (const Para &p : row.cells.at(k))
                insertParagraph(cc, p, fresh);
        }
    }
    // Merges and fills once the texts are in.
    for (const Span &s : std::as_const(spans)) {
        if (s.vCont)
            continue;
        // Counts the rows below whose span in the same column continues the merge.
        int down = 1;
        if (s.vFirst)
            while (s.row + down < rows.size()
                   && std::any_of(spans.cbegin(), spans.cend(), [&](const Span &o) {
                          return o.row == s.row + down && o.col == s.col && o.vCont;
                      }))
                ++down;
        if (down > 1 || s.cols > 1)
            table->mergeCells(s.row, s.col, down, s.cols);
        // The cell's format is its first paragraph's mark: set once the text is in.
        if (s.fill >= 0 && s.fill < m_colors.size() && m_colors.at(s.fill).isValid()) {
            QTextTableCell cell = table->cellAt(s.row, s.col);
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            cf.setBackground(m_colors.at(s.fill));
            cell.setFormat(cf);
        }
    }
    // The cursor moves to the end, into the block after the table, so later items follow it.
    cursor.movePosition(QTextCursor::End);
}

// Replaces the document's content with the parsed items in one edit block, so the load is a single
// undo step.
void Reader::render(QTextDocument *document)
{
    document->clear();
    m_lists.clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // The document's first block is reused by the first paragraph.
    bool fresh = true;
    for (const Item &item : std::as_const(m_items)) {
        if (item.rows.isEmpty()) {
            insertParagraph(cursor, item.para, fresh);
        } else {
            // After a table, fresh is true and the cursor sits in the empty block after it. A
            // second table removes that block, while a table at the very start has no previous
            // block and deletes nothing.
            if (fresh && cursor.block().previous().isValid())
                cursor.deletePreviousChar(); // no empty paragraph between two tables
            insertTable(cursor, item.rows);
            fresh = true;
        }
    }
    cursor.endEditBlock();
    // A freshly loaded document counts as unmodified.
    document->setModified(false);
}

} // namespace

// Skips leading whitespace, then checks that the text starts with "{\rtf".
bool isRtf(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i, 5) == QLatin1String("{\\rtf");
}

// Text that is not RTF is loaded as plain text.
void readRtf(const QString &rtf, QTextDocument *document)
{
    if (!isRtf(rtf)) {
        document->setPlainText(rtf);
        return;
    }
    Reader reader(rtf, false);
    reader.parse();
    reader.render(document);
}

// Latin-1 maps each byte to one character, so the reader can decode \'hh escapes and raw bytes
// with the document's code pages. Input that is not RTF is decoded as UTF-8 instead.
void readRtf(const QByteArray &rtf, QTextDocument *document)
{
    const QString text = QString::fromLatin1(rtf);
    if (!isRtf(text)) {
        document->setPlainText(QString::fromUtf8(rtf));
        return;
    }
    Reader reader(text, true);
    reader.parse();
    reader.render(document);
}
