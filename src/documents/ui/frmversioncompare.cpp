/*
 * Shows two offer versions side by side in a modal dialog. The constructor runs compareVersions
 * once and writes the totals, header changes and line counts as rich text above a grid. It turns
 * each line difference into a CompareRow holding copies of the lines on either side. The grid's
 * model colours cells by the row's kind, and each cell's tip lists every changed field. Printing
 * and PDF export build a report from the stored comparison and the two versions, not from the
 * grid. An optional putBack callback adds a button that closes the dialog when the callback
 * reports success.
 */
#include "frmversioncompare.h"

#include "dialogbuttons.h"
#include "frmpreview.h"
#include "reportexport.h"
#include "services.h"
#include "shortgrid.h"
#include "widgetutil.h"

#include <QColor>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Fills for added, removed and changed cells. The summary text uses the same colours as
// backgrounds, so it doubles as a legend for the grid.
const QColor AddedFill(0xd9, 0xf2, 0xd9), RemovedFill(0xf8, 0xd7, 0xd7), ChangedFill(0xff, 0xf2, 0xb3);

// before or after stays empty when the diff gives a negative line index for that side. changed
// lists the fields that differ, including ones the grid does not show.
struct CompareRow
{
    LineDiff::Kind kind = LineDiff::Same;
    std::optional<VersionLine> before, after;
    QList<LineField> changed;
    QString tip;
};

// The fields each side of the grid shows; the others that changed are in the row's tip. The
// name shows once, the newer one, marked when it changed.
const QList<LineField> &shownFields()
{
    static const QList<LineField> fields{LineField::Count, LineField::SaleDiscount, LineField::FinalPrice, LineField::Total};
    return fields;
}

// Columns run as the four key columns, then the older side's shown fields, then the newer side's.
// NameColumn is the last key column.
constexpr int KeyColumns = 4; // №, Артикул, Производитель, Наименование
constexpr int NameColumn = 3;

class CompareModel final : public GridModel<CompareRow>
{
public:
    using GridModel::GridModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::BackgroundRole || !index.isValid() || index.row() >= rowCount())
            return GridModel::data(index, role);
        const CompareRow &r = rows().at(index.row());
        // side is -1 for key columns, 0 for the older half and 1 for the newer half. With four
        // shown fields, column 9 gives (9-4)/4 = 1, the newer side, and its field is
        // shownFields()[(9-4)%4 = 1], SaleDiscount.
        const int side = index.column() < KeyColumns ? -1 : (index.column() - KeyColumns) / int(shownFields().size());
        switch (r.kind) {
        case LineDiff::Added:
            // An added line fills every column except the empty older half, and a removed line
            // fills every column except the newer half.
            return side == 0 ? QVariant() : QVariant(AddedFill);
        case LineDiff::Removed:
            return side == 1 ? QVariant() : QVariant(RemovedFill);
        case LineDiff::Changed: {
            // Among the key columns only the name can be marked, checked against LineField::Name.
            // Value columns on either half are checked against their own field.
            if (side < 0 && index.column() != NameColumn)
                return {};
            const LineField f = side < 0 ? LineField::Name
                                         : shownFields().at((index.column() - KeyColumns) % shownFields().size());
            return r.changed.contains(f) ? QVariant(ChangedFill) : QVariant();
        }
        case LineDiff::Same:
            break;
        }
        return {};
    }
};

// The head is the newer line's name, or the older one's when there is no newer line. For a changed
// row every changed field is listed as "title: before → after". Both sides are dereferenced there,
// so a Changed row needs both lines.
QString rowTip(const CompareRow &r)
{
    const VersionLine &line = r.after ? *r.after : *r.before;
    QString head = line.name + QStringLiteral("\n\n");
    switch (r.kind) {
    case LineDiff::Added: return head + QStringLiteral("Строка добавлена");
    case LineDiff::Removed: return head + QStringLiteral("Строка удалена");
    case LineDiff::Same: return head + QStringLiteral("Без изменений");
    case LineDiff::Changed: break;
    }
    QStringList out{QStringLiteral("Изменено:")};
    for (LineField f : r.changed)
        out << QStringLiteral("%1: %2 → %3").arg(lineFieldTitle(f), lineFieldText(*r.before, f), lineFieldText(*r.after, f));
    return head + out.join(QLatin1Char('\n'));
}

QList<GridColumn<CompareRow>> compareColumns()
{
    // Key columns show the newer line and fall back to the older one, so removed lines keep their
    // number and name.
    const auto key = [](const CompareRow &r) -> const VersionLine & { return r.after ? *r.after : *r.before; };
    QList<GridColumn<CompareRow>> columns{
        {.title = QStringLiteral("№"), .width = 36, .alignment = Qt::AlignRight | Qt::AlignVCenter,
         .display = [key](const CompareRow &r) { return QVariant(key(r).pos); }, .toolTip = &rowTip},
        {.title = QStringLiteral("Артикул"), .width = 100,
         .display = [key](const CompareRow &r) { return QVariant(key(r).article); }, .toolTip = &rowTip},
        {.title = QStringLiteral("Производитель"), .width = 100,
         .display = [key](const CompareRow &r) { return QVariant(key(r).developer); }, .toolTip = &rowTip},
        {.title = QStringLiteral("Наименование"), .width = 180,
         .display = [key](const CompareRow &r) { return QVariant(key(r).name); }, .toolTip = &rowTip},
    };
    // The older half is built first, then the newer, each in shownFields order. CompareModel's
    // column arithmetic depends on this order. Count and discount columns are 60 wide, the others
    // 100.
    for (const bool newer : {false, true}) {
        for (const LineField f : shownFields()) {
            // Two lines of title keep the side-by-side halves narrow enough for a 1280 screen.
            columns.append({.title = lineFieldTitle(f) + (newer ? QStringLiteral("\n(стало)") : QStringLiteral("\n(было)")),
                            .width = f == LineField::Count || f == LineField::SaleDiscount ? 60 : 100,
                            .alignment = Qt::AlignRight | Qt::AlignVCenter,
                            .display =
                                [newer, f](const CompareRow &r) {
                                    // A side with no line shows an empty cell.
                                    const std::optional<VersionLine> &l = newer ? r.after : r.before;
                                    return l ? QVariant(lineFieldText(*l, f)) : QVariant();
                                },
                            .toolTip = &rowTip});
        }
    }
    return columns;
}

// Applied to every user text placed in the rich-text summary, so names containing < or & display
// literally.
QString esc(const QString &text) { return text.toHtmlEscaped(); }

QString totalText(const Decimal &d, const QString &valuta)
{
    // A non-breaking space keeps an amount and its currency from wrapping apart.
    return versionMoneyText(d) + QStringLiteral("&nbsp;") + esc(valuta);
}

} // namespace

TfrmVersionCompare::TfrmVersionCompare(VersionCompareOpening opening, QWidget *parent)
    : QDialog(parent), m_opening(std::move(opening))
{
    setObjectName(QStringLiteral("frmVersionCompare"));
    setWindowTitle(QStringLiteral("Сравнение версий предложения") +
                   (m_opening.titles.document.isEmpty() ? QString() : QStringLiteral(": ") + m_opening.titles.document));
    m_comparison = compareVersions(m_opening.before, m_opening.after);
    const VersionComparison &c = m_comparison;

    QString head = QStringLiteral("<table cellspacing=0 cellpadding=2>"
                                  "<tr><td><b>Было:</b></td><td>%1</td></tr><tr><td><b>Стало:</b></td><td>%2</td></tr></table>")
                       .arg(esc(m_opening.titles.before), esc(m_opening.titles.after));
    // Totals in different currencies are not subtracted. Otherwise a difference above zero gets an
    // explicit plus sign: before 100 and after 120 give a difference of 20, shown with "+".
    QString difference = c.valutaBefore == c.valutaAfter ? totalText(c.difference(), c.valutaAfter)
                                                          : QStringLiteral("валюты различаются");
    if (c.valutaBefore == c.valutaAfter && c.difference() > Decimal(0))
        difference.prepend(QLatin1Char('+'));
    head += QStringLiteral("<p><b>Итого:</b> было %1, стало %2, разница <b>%3</b></p>")
                .arg(totalText(c.totalBefore, c.valutaBefore), totalText(c.totalAfter, c.valutaAfter), difference);
    if (!c.header.isEmpty()) {
        QStringList changes;
        // An empty header value shows as a dash. Each arg call fills the lowest placeholder left,
        // so the title, before value, after value and colour go to %1, %2, %3 and %4, whatever
        // their order in the text.
        for (const FieldChange &h : c.header)
            changes << QStringLiteral("%1: %2 → <span style='background:%4'>%3</span>")
                           .arg(esc(h.title), esc(h.before.isEmpty() ? QStringLiteral("—") : h.before),
                                esc(h.after.isEmpty() ? QStringLiteral("—") : h.after), ChangedFill.name());
        head += QStringLiteral("<p><b>Условия:</b> ") + changes.join(QStringLiteral("; ")) + QStringLiteral("</p>");
    }
    // The chained arg calls fill %1–%3 with the added, removed and changed counts and %4–%6 with
    // the matching colours.
    head += c.linesEqual() ? QStringLiteral("<p>Строки не изменились.</p>")
                           : QStringLiteral("<p>Строк добавлено: <span style='background:%4'>&nbsp;%1&nbsp;</span>, "
                                            "удалено: <span style='background:%5'>&nbsp;%2&nbsp;</span>, "
                                            "изменено: <span style='background:%6'>&nbsp;%3&nbsp;</span></p>")
                                 .arg(c.added)
                                 .arg(c.removed)
                                 .arg(c.changed)
                                 .arg(AddedFill.name(), RemovedFill.name(), ChangedFill.name());
    auto *summary = new QLabel(head, this);
    summary->setObjectName(QStringLiteral("lblSummary"));
    summary->setTextFormat(Qt::RichText);
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *model = new CompareModel(compareColumns(), this);
    QList<CompareRow> rows;
    rows.reserve(c.rows.size());
    // d.before and d.after index the two versions' line lists; a negative index leaves that side
    // empty. The lines are copied into the rows, so the model does not refer back to the versions.
    for (const LineDiff &d : c.rows) {
        CompareRow r{d.kind, std::nullopt, std::nullopt, d.changed, {}};
        if (d.before >= 0)
            r.before = m_opening.before.lines.at(d.before);
        if (d.after >= 0)
            r.after = m_opening.after.lines.at(d.after);
        rows.append(std::move(r));
    }
    model->setRows(std::move(rows));
    m_grid = new ShortGrid(model, this);
    m_grid->setObjectName(QStringLiteral("gridCompare"));
    // Every title whole: the halves differ only by "(было)" and "(стало)".
    QFont headFont = m_grid->horizontalHeader()->font();
    headFont.setBold(true);
    const QFontMetrics titleMetrics(headFont);
    // Each column is widened to its widest title line measured in bold plus 16 pixels, and is
    // never narrowed below the width set in compareColumns.
    for (int i = 0; i < model->columnCount(); ++i) {
        int wanted = m_grid->horizontalHeader()->sectionSize(i);
        for (const QString &line : model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().split(QLatin1Char('\n')))
            wanted = std::max(wanted, titleMetrics.horizontalAdvance(line) + 16);
        m_grid->horizontalHeader()->resizeSection(i, wanted);
    }
    // The first row current for the keys, but not painted over: the colours are the point.
    m_grid->setCurrentKeyOrFirst(0, 0);
    m_grid->clearSelection();

    auto *btnPrint = new QPushButton(QStringLiteral("Печать…"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setToolTip(QStringLiteral("Напечатать сравнение"));
    auto *btnPdf = new QPushButton(QStringLiteral("Сохранить PDF…"), this);
    btnPdf->setObjectName(QStringLiteral("btnSavePdf"));
    btnPdf->setToolTip(QStringLiteral("Сохранить сравнение в файл PDF"));
    auto *btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    QList<std::pair<QAbstractButton *, QDialogButtonBox::ButtonRole>> buttons{
        {btnPrint, QDialogButtonBox::ActionRole}, {btnPdf, QDialogButtonBox::ActionRole}};
    // The put-back button exists only when a callback is given, and it is disabled when the lines
    // are equal. The dialog closes, as accepted, only when the callback returns true.
    if (m_opening.putBack) {
        auto *btnPutBack = new QPushButton(QStringLiteral("Вернуть строки из этой версии…"), this);
        btnPutBack->setObjectName(QStringLiteral("btnPutBack"));
        btnPutBack->setEnabled(!c.linesEqual());
        btnPutBack->setToolTip(c.linesEqual() ? QStringLiteral("Строки проекта совпадают с этой версией")
                                              : QStringLiteral("Заменить строки проекта строками документа"));
        connect(btnPutBack, &QPushButton::clicked, this, [this] {
            if (m_opening.putBack())
                accept();
        });
        buttons.append({btnPutBack, QDialogButtonBox::ActionRole});
    }
    // Close is the only reject button; Escape and the button both go through reject.
    buttons.append({btnClose, QDialogButtonBox::RejectRole});
    QDialogButtonBox *box = buttonBox(this, buttons);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmVersionCompare::print);
    connect(btnPdf, &QPushButton::clicked, this, &TfrmVersionCompare::savePdf);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(new QShortcut(QKeySequence::Print, this), &QShortcut::activated, this, &TfrmVersionCompare::print);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this, &TfrmVersionCompare::savePdf);
    // Enter in the grid must not close the window nor put lines back.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(m_grid, 1);
    layout->addWidget(box);
    m_grid->setFocus();
    fitToScreen(this, QSize(1400, 720));
}

TfrmVersionCompare::~TfrmVersionCompare() = default;

// The dialog lives on the stack and is destroyed when the modal run returns.
void TfrmVersionCompare::present(VersionCompareOpening opening, QWidget *parent)
{
    TfrmVersionCompare window(std::move(opening), parent);
    window.exec();
}

// Built anew on each call from the stored comparison and versions, so printing and the PDF show
// the same content.
PreparedReport TfrmVersionCompare::report() const
{
    return versionComparisonReport(m_comparison, m_opening.before, m_opening.after, m_opening.titles);
}

void TfrmVersionCompare::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The preview object only lays out and prints the pages; it is never shown.
    TfrmPreview pages;
    pages.setReport(report(), windowTitle());
    pages.printTo(printer);
}

void TfrmVersionCompare::savePdf()
{
    QString name = QStringLiteral("Сравнение версий ") + m_opening.titles.document;
    // Characters that file systems commonly reject become underscores, and the name is trimmed.
    // For example, document "КП 5/1" suggests "Сравнение версий КП 5_1.pdf".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    QString path = FileDialogs::saveFileName(QStringLiteral("Сохранить сравнение в PDF"), name.trimmed() + QStringLiteral(".pdf"),
                                             QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    QString error;
    const QByteArray pdf = exportReport(report(), ReportFormat::Pdf, windowTitle(), &error);
    QSaveFile out(path);
    // An empty export counts as failure and nothing is written. Otherwise QSaveFile replaces the
    // target only after a complete write and commit.
    if (pdf.isEmpty())
        Messages::error(QStringLiteral("Не удалось сформировать PDF: ") + error);
    else if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
        Messages::error(QStringLiteral("Не удалось записать файл ") + path + QStringLiteral(": ") + out.errorString());
}
