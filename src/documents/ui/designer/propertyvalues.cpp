/*
 * Fills the property panel's fields from the document. refresh takes the first target and works
 * out from its type and the target kind which groups and rows apply, then shows or hides them. It
 * then copies each attribute into its widget, using the default the code assumes when the
 * attribute is absent. m_updating stays set for the whole fill and is cleared on both exits, so
 * anything that checks it can tell these programmatic changes from the user's. Object and band
 * geometry is stored in pixels and shown in millimetres through design::pxToMm, while the page's
 * paper and margin attributes are shown as stored.
 */
#include "propertypanel.h"

#include "colorbutton.h"
#include "designgeometry.h"
#include "propertypanel_p.h"
#include "templatedocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

using namespace propertypanel;

// The fields show the values of the first target; the groups that do not apply are hidden.
void PropertyPanel::refresh()
{
    // n is null when there is no target; every flag below then comes out false, so all groups are
    // hidden.
    const ReportNode *n = first();
    m_updating = true;
    const QString type = n ? n->type : QString();
    // Each kind needs both the matching target kind and a node, so a stale target with no node
    // counts as nothing.
    const bool objects = m_target == Target::Objects && n, band = m_target == Target::Band && n, page = m_target == Target::Page && n;
    const bool memo = objects && isText(*n), rich = objects && type == QLatin1String("TfrxRichView");
    const bool line = objects && type == QLatin1String("TfrxLineView"), shape = objects && type == QLatin1String("TfrxShapeView");
    const bool picture = objects && type == QLatin1String("TfrxPictureView");
    // known lists the object types that get the frame group; any other object type shows only the
    // common rows.
    const bool known = memo || rich || line || shape || picture;
    // A band counts as data only when reportedit::isDataBand says so; only then does a band get
    // the dataset group and the row count.
    const bool data = band && reportedit::isDataBand(*n);

    // With no target the whole panel is greyed out rather than emptied.
    widget()->setEnabled(n);
    // Only the page hides the name row. With no target the row stays visible but disabled.
    m_common->setRowVisible(RowName, !page);
    for (int row : {RowLeft, RowTop, RowWidth})
        m_common->setRowVisible(row, objects);
    // Bands show a height but no position or width.
    m_common->setRowVisible(RowHeight, objects || band);
    m_text->setVisible(memo || rich);
    m_font->setVisible(memo);
    m_align->setVisible(memo);
    m_frame->setVisible(objects && known);
    // Lines and shapes keep the frame width and colour but not the four side boxes.
    for (QCheckBox *c : chkFrame)
        c->setVisible(memo || rich || picture);
    // A line has no area to fill, so the fill button is disabled for it.
    btnFill->setEnabled(!line);
    m_format->setVisible(memo);
    m_data->setVisible(memo || picture || data);
    m_picture->setVisible(picture);
    m_shape->setVisible(shape);
    m_bandBox->setVisible(band);
    m_pageBox->setVisible(page);

    // This early return must clear m_updating itself, since it skips the reset at the end.
    if (!n) {
        lblKind->setText(QString());
        m_updating = false;
        return;
    }
    static const QHash<QString, QString> kinds = {
        {QStringLiteral("TfrxMemoView"), QStringLiteral("Текст")}, {QStringLiteral("TfrxSysMemoView"), QStringLiteral("Системный текст")},
        {QStringLiteral("TfrxRichView"), QStringLiteral("Форматированный текст")}, {QStringLiteral("TfrxLineView"), QStringLiteral("Линия")},
        {QStringLiteral("TfrxShapeView"), QStringLiteral("Фигура")}, {QStringLiteral("TfrxPictureView"), QStringLiteral("Рисунок")}};
    // Known object types get a caption. Others lose a leading "Tfrx", so "TfrxCheckBoxView" shows
    // "CheckBoxView". A band type's caption from bandKind replaces either, and a page target
    // overrides both.
    QString kind = kinds.value(type, type.startsWith(QLatin1String("Tfrx")) ? type.mid(4) : type);
    if (const reportedit::BandKind *k = reportedit::bandKind(type))
        kind = k->caption;
    if (page)
        kind = QStringLiteral("Страница");
    // The count only appears when several objects are selected: three memos show "Текст (выбрано:
    // 3)".
    lblKind->setText(m_objects.size() > 1 && objects ? QStringLiteral("%1 (выбрано: %2)").arg(kind).arg(m_objects.size()) : kind);
    editName->setText(n->name());
    editLeft->setValue(design::pxToMm(n->number(QStringLiteral("Left"))));
    editTop->setValue(design::pxToMm(n->number(QStringLiteral("Top"))));
    editWidth->setValue(design::pxToMm(n->number(QStringLiteral("Width"))));
    editHeight->setValue(design::pxToMm(n->number(QStringLiteral("Height"))));

    if (memo || rich) {
        QString t = rich ? n->attr(QStringLiteral("RichEdit.Text")) : fr3::memoText(*n);
        // Line breaks are normalised to "\n" so the comparison below matches what the editor
        // holds.
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // While the user is typing and the text already matches, the editor is left alone so the
        // cursor and undo history survive. setModified(false) marks freshly loaded text as not
        // typed.
        if (!editText->hasFocus() || editText->toPlainText() != t) {
            editText->setPlainText(t);
            editText->document()->setModified(false);
        }
        // A rich text object is read-only when it has no RichEdit.Text attribute.
        editText->setReadOnly(rich && !n->has(QStringLiteral("RichEdit.Text")));
        chkExpressions->setChecked(n->flag(QStringLiteral("AllowExpressions"), true));
        chkHtml->setChecked(n->flag(QStringLiteral("AllowHTMLTags"), false));
        chkWordWrap->setChecked(n->flag(QStringLiteral("WordWrap"), true));
        chkHideZeros->setChecked(n->flag(QStringLiteral("HideZeros"), false));
        showChoice(cmbStretch, n->attr(QStringLiteral("StretchMode"), QStringLiteral("smDefault")));
        // HTML tags, word wrap and hide zeros apply to plain memos only; rich text keeps
        // expressions and stretching.
        for (QCheckBox *c : {chkHtml, chkWordWrap, chkHideZeros})
            c->setVisible(memo);
    }
    if (memo) {
        // The font comes from inheritedFont, so a memo without its own font attributes shows the
        // one it inherits. setEditText then shows the exact family name even when the combo has no
        // such entry.
        const fr3::FontSpec f = inheritedFont(targets().first());
        editFont->setCurrentFont(f.font);
        editFont->setEditText(f.font.family());
        // Whole points as designers show them: a height of 13 pixels is 10 pt.
        editFontSize->setValue(qRound(f.font.pointSizeF()));
        btnBold->setChecked(f.font.bold());
        btnItalic->setChecked(f.font.italic());
        btnUnderline->setChecked(f.font.underline());
        btnStrike->setChecked(f.font.strikeOut());
        btnFontColor->setColor(f.color);
        // showChoice adds an unlisted attribute value to the combo, so an unusual stored value is
        // displayed rather than replaced by the first item.
        showChoice(cmbHAlign, n->attr(QStringLiteral("HAlign"), QStringLiteral("haLeft")));
        showChoice(cmbVAlign, n->attr(QStringLiteral("VAlign"), QStringLiteral("vaTop")));
        showChoice(cmbFormatKind, n->attr(QStringLiteral("DisplayFormat.Kind"), QStringLiteral("fkText")));
        cmbFormat->setEditText(n->attr(QStringLiteral("DisplayFormat.FormatStr")));
    }
    if (objects && known) {
        // Bit k of the mask from fr3::frameSides drives chkFrame[k].
        const int sides = fr3::frameSides(n->attr(QStringLiteral("Frame.Typ")));
        for (int k = 0; k < 4; ++k)
            chkFrame[k]->setChecked(sides & (1 << k));
        editFrameWidth->setValue(n->number(QStringLiteral("Frame.Width"), 1));
        btnFrameColor->setColor(fr3::color(n->attr(QStringLiteral("Frame.Color")), Qt::black));
        // Fill.BackColor wins when present; otherwise the Color attribute is read. An invalid
        // QColor is passed as the fallback to fr3::color.
        btnFill->setColor(fr3::color(n->has(QStringLiteral("Fill.BackColor")) ? n->attr(QStringLiteral("Fill.BackColor"))
                                                                               : n->attr(QStringLiteral("Color")), QColor()));
    }
    if (memo || picture || data) {
        // Both lists are rebuilt on every refresh, with "(нет)" first. A dataset named by the node
        // but absent from m_datasets is appended so it still shows. Its field list then stays
        // empty, leaving only the node's DataField, if any. qMax(0, …) falls back to "(нет)" when
        // nothing matches.
        const QString ds = reportedit::datasetName(m_document->report(), *n);
        cmbDataset->clear();
        cmbDataset->addItem(NoneText);
        QStringList fields;
        for (const auto &[name, list] : std::as_const(m_datasets)) {
            cmbDataset->addItem(name);
            if (name == ds)
                fields = list;
        }
        if (!ds.isEmpty() && cmbDataset->findText(ds) < 0)
            cmbDataset->addItem(ds);
        cmbDataset->setCurrentIndex(qMax(0, cmbDataset->findText(ds)));
        cmbField->clear();
        cmbField->addItem(NoneText);
        cmbField->addItems(fields);
        const QString field = n->attr(QStringLiteral("DataField"));
        if (!field.isEmpty() && cmbField->findText(field) < 0)
            cmbField->addItem(field);
        cmbField->setCurrentIndex(qMax(0, cmbField->findText(field)));
        // Row 1 of the data group is hidden for a data band and shown for memos and pictures.
        static_cast<QFormLayout *>(m_data->layout())->setRowVisible(1, !data);
    }
    if (picture) {
        chkPictureStretched->setChecked(n->flag(QStringLiteral("Stretched"), true));
        chkKeepAspect->setChecked(n->flag(QStringLiteral("KeepAspectRatio"), true));
        chkCenter->setChecked(n->flag(QStringLiteral("Center"), false));
        btnClearPicture->setEnabled(n->has(QStringLiteral("Picture.PropData")));
    }
    if (shape)
        showChoice(cmbShape, n->attr(QStringLiteral("Shape"), QStringLiteral("skRectangle")));
    if (band) {
        auto *form = static_cast<QFormLayout *>(m_bandBox->layout());
        // Rows depend on the band type. The row count appears only for data bands, "print on first
        // page" for page headers and footers, and reprint for headers and group headers. The
        // condition appears only for group headers.
        const bool pageBand = type == QLatin1String("TfrxPageHeader") || type == QLatin1String("TfrxPageFooter");
        const bool header = type == QLatin1String("TfrxHeader") || type == QLatin1String("TfrxGroupHeader");
        form->setRowVisible(editRowCount, data);
        form->setRowVisible(chkPrintOnFirstPage, pageBand);
        form->setRowVisible(chkReprint, header);
        form->setRowVisible(editCondition, type == QLatin1String("TfrxGroupHeader"));
        editRowCount->setValue(n->integer(QStringLiteral("RowCount"), 1));
        chkBandStretched->setChecked(n->flag(QStringLiteral("Stretched"), false));
        chkStartNewPage->setChecked(n->flag(QStringLiteral("StartNewPage"), false));
        chkPrintOnFirstPage->setChecked(n->flag(QStringLiteral("PrintOnFirstPage"), true));
        chkReprint->setChecked(n->flag(QStringLiteral("ReprintOnNewPage"), false));
        editCondition->setText(n->attr(QStringLiteral("Condition")));
        cmbChild->clear();
        cmbChild->addItem(NoneText);
        // Child choices are the TfrxChild bands under the same page (the first step of m_band),
        // excluding this band by name. The stored Child is selected, or "(нет)" when it is absent
        // or not found.
        if (const ReportNode *p = m_document->node(m_band.mid(0, 1)))
            for (const ReportNode &c : p->children)
                if (c.type == QLatin1String("TfrxChild") && c.name() != n->name())
                    cmbChild->addItem(c.name());
        cmbChild->setCurrentIndex(qMax(0, cmbChild->findText(n->attr(QStringLiteral("Child")))));
    }
    if (page) {
        // Paper size defaults to A4, 210×297. A preset matches within 0.5 in either orientation,
        // so 297×210 selects A4. With no match the index stays 4, one past the presets.
        const double w = n->number(QStringLiteral("PaperWidth"), 210), h = n->number(QStringLiteral("PaperHeight"), 297);
        editPaperWidth->setValue(w);
        editPaperHeight->setValue(h);
        int paper = int(std::size(Papers));
        for (int i = 0; i < int(std::size(Papers)); ++i)
            if ((qAbs(Papers[i].width - w) < 0.5 && qAbs(Papers[i].height - h) < 0.5)
                || (qAbs(Papers[i].width - h) < 0.5 && qAbs(Papers[i].height - w) < 0.5))
                paper = i;
        cmbPaper->setCurrentIndex(paper);
        // A page counts as landscape when the attribute says so or when it is wider than tall,
        // even if the attribute is missing.
        const bool landscape = n->attr(QStringLiteral("Orientation")) == QLatin1String("poLandscape") || w > h;
        cmbOrientation->setCurrentIndex(landscape ? 1 : 0);
        const char *marginAttrs[] = {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"};
        for (int i = 0; i < 4; ++i)
            editMargin[i]->setValue(n->number(QLatin1String(marginAttrs[i]), 10));
    }
    m_updating = false;
}
