/*
 * Lays out a landscape A4 report comparing two offer versions as prepared pages of positioned text
 * boxes. PageWriter keeps a cursor on the last page, measures each line or table row with
 * layoutText() and starts a new page when the next item would cross the bottom margin, repeating a
 * table's head row there. versionComparisonReport() writes the title, a totals table with the
 * header field changes, counts of line changes and, unless all lines are equal, a table of the
 * added, removed and changed lines.
 */
#include "versionreport.h"

#include "textlayout.h"

namespace {

// A4 landscape at 96 dpi, 10 mm margins.
constexpr double PageWidth = 1122.5, PageHeight = 793.7, Margin = 37.8;

const QColor AddedFill(0xd9, 0xf2, 0xd9), RemovedFill(0xf8, 0xd7, 0xd7), ChangedFill(0xff, 0xf2, 0xb3),
    HeadFill(0xe6, 0xe6, 0xe6);

// Writes top to bottom on the last page: m_y is the next free height and m_top the page's first
// one. The constructor opens the first page, so page() never meets an empty list.
class PageWriter
{
public:
    explicit PageWriter(PreparedReport &report) : m_report(report) { newPage(); }

    // A row of cells of the given widths, on a new page (under the table's head) when it does not fit.
    void row(const QList<double> &widths, const QStringList &texts, const QList<QColor> &fills, bool bold = false)
    {
        QFont font = m_font;
        font.setBold(bold);
        QList<LaidOutText> laid;
        double height = 0;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            TextBox box;
            box.width = widths[i];
            laid.append(layoutText(RichText::plain(texts.value(i), font, Qt::black), box, &m_measure));
            // A row is as tall as its tallest cell, so all cells share one height and their frames
            // line up.
            height = std::max(height, laid.last().height);
        }
        // The break needs the cursor below the page top, so a row taller than a whole page stays
        // on the current page instead of forcing page after page.
        if (m_y + height > PageHeight - Margin && m_y > m_top) {
            newPage();
            // Bold rows are head rows and get no repeated head; this also keeps the repeated
            // head's own call from repeating itself.
            if (m_repeat && !bold)
                row(m_repeat->widths, m_repeat->texts, m_repeat->fills, true);
        }
        double x = Margin;
        for (qsizetype i = 0; i < widths.size(); ++i) {
            PreparedObject o;
            o.kind = PreparedObject::Text;
            o.rect = QRectF(x, m_y, widths[i], height);
            o.frameSides = 15;
            o.frameWidth = 0.5;
            // QList::value gives a default QColor for a cell beyond the fills list, so passing {}
            // sets no colour of its own for any cell.
            o.fill = fills.value(i);
            o.text = texts.value(i);
            o.font = font;
            o.fragments = laid[i].fragments;
            page().objects.append(o);
            x += widths[i];
        }
        m_y += height;
    }
    void text(const QString &line, int pointSize = 9, bool bold = false)
    {
        QFont font = m_font;
        font.setPointSize(pointSize);
        font.setBold(bold);
        TextBox box;
        box.width = PageWidth - 2 * Margin;
        const LaidOutText laid = layoutText(RichText::plain(line, font, Qt::black), box, &m_measure);
        if (m_y + laid.height > PageHeight - Margin)
            newPage();
        PreparedObject o;
        o.kind = PreparedObject::Text;
        o.rect = QRectF(Margin, m_y, box.width, laid.height);
        o.text = line;
        o.font = font;
        o.fragments = laid.fragments;
        page().objects.append(o);
        m_y += laid.height;
    }
    void gap(double px) { m_y += px; }
    // The head row repeated at the top of every later page of a table; none after the table.
    void repeatHead(const QList<double> &widths, const QStringList &texts)
    {
        // Stored before drawing so that later page breaks in row() can repeat it.
        m_repeat = Head{widths, texts, QList<QColor>(widths.size(), HeadFill)};
        row(widths, texts, m_repeat->fills, true);
    }

private:
    struct Head
    {
        QList<double> widths;
        QStringList texts;
        QList<QColor> fills;
    };
    PreparedPage &page() { return m_report.pages.last(); }
    void newPage()
    {
        m_report.pages.append(PreparedPage{QSizeF(PageWidth, PageHeight), {}});
        m_y = m_top = Margin;
    }

    PreparedReport &m_report;
    QFont m_font{QStringLiteral("Arial"), 8};
    LineMeasure m_measure;
    double m_y = 0, m_top = 0;
    std::optional<Head> m_repeat;
};

// The fields of a line in one column: "Кол-во: 2", one a line.
QString fieldsText(const VersionLine &line, const QList<LineField> &fields)
{
    QStringList out;
    for (LineField f : fields)
        out << lineFieldTitle(f) + QStringLiteral(": ") + lineFieldText(line, f);
    return out.join(QChar::LineSeparator);
}

} // namespace

PreparedReport versionComparisonReport(const VersionComparison &c, const OfferVersion &before, const OfferVersion &after,
                                       const VersionReportTitles &titles)
{
    PreparedReport report;
    PageWriter w(report);
    w.text(QStringLiteral("Сравнение версий предложения") +
               (titles.document.isEmpty() ? QString() : QStringLiteral(": ") + titles.document),
           12, true);
    w.gap(4);
    w.text(QStringLiteral("Было: ") + titles.before);
    w.text(QStringLiteral("Стало: ") + titles.after);
    w.gap(8);
    const auto total = [](const Decimal &d, const QString &valuta) { return versionMoneyText(d) + QLatin1Char(' ') + valuta; };
    const QList<double> three{360, 320, 320};
    w.row(three, {QString(), QStringLiteral("Было"), QStringLiteral("Стало")}, {HeadFill, HeadFill, HeadFill}, true);
    w.row(three, {QStringLiteral("Итого"), total(c.totalBefore, c.valutaBefore), total(c.totalAfter, c.valutaAfter)}, {});
    w.row(three,
          {QStringLiteral("Разница"), QString(),
           c.valutaBefore == c.valutaAfter ? total(c.difference(), c.valutaAfter) : QStringLiteral("валюты различаются")},
          {});
    for (const FieldChange &h : c.header)
        w.row(three, {h.title, h.before, h.after}, {QColor(), ChangedFill, ChangedFill});
    w.gap(10);
    w.text(QStringLiteral("Строк добавлено: %1, удалено: %2, изменено: %3, без изменений: %4")
               .arg(c.added)
               .arg(c.removed)
               .arg(c.changed)
               .arg(c.rows.size() - c.added - c.removed - c.changed));
    w.gap(4);
    // With no line changes the report ends after the counts, without a lines table.
    if (c.linesEqual())
        return report;
    const QList<double> widths{80, 110, 110, 262, 243, 243};
    w.repeatHead(widths, {QStringLiteral("Изменение"), QStringLiteral("Артикул"), QStringLiteral("Производитель"),
                          QStringLiteral("Наименование"), QStringLiteral("Было"), QStringLiteral("Стало")});
    const QList<LineField> brief{LineField::Count, LineField::FinalPrice, LineField::Total};
    for (const LineDiff &d : c.rows) {
        if (d.kind == LineDiff::Same)
            continue;
        // A removed line has no index in the new version, so it is taken from before.
        const VersionLine &l = d.after >= 0 ? after.lines[d.after] : before.lines[d.before];
        QString kind, was, now;
        QColor fill;
        switch (d.kind) {
        case LineDiff::Added:
            kind = QStringLiteral("Добавлена");
            now = fieldsText(l, brief);
            fill = AddedFill;
            break;
        case LineDiff::Removed:
            kind = QStringLiteral("Удалена");
            was = fieldsText(l, brief);
            fill = RemovedFill;
            break;
        // Changed lines show only the fields listed in d.changed, old values beside new.
        default:
            kind = QStringLiteral("Изменена");
            was = fieldsText(before.lines[d.before], d.changed);
            now = fieldsText(l, d.changed);
            fill = ChangedFill;
            break;
        }
        w.row(widths, {kind, l.article, l.developer, l.name, was, now}, {fill, QColor(), QColor(), QColor(), fill, fill});
    }
    return report;
}
