/*
 * A scrolling panel of grouped editors for whatever the designer has selected in a
 * TemplateDocument: objects, else a band, else a page. setTargets records that selection and
 * refreshes the widgets, and each widget writes back through edit, which runs a change on a copy
 * of every target's attributes and hands only the differences to the document's setAttributes
 * under a named step. While m_updating is set, widget signals change nothing, so filling the
 * widgets from the document is not taken for edits. Typed text is committed on focus loss, on
 * Ctrl+Enter and before the targets change.
 */
#include "propertypanel.h"

#include "colorbutton.h"
#include "designgeometry.h"
#include "propertypanel_p.h"
#include "services.h"
#include "templatedocument.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

using namespace propertypanel;

namespace {

// Millimetre spin box with a range of minus to plus max; with keyboard tracking off, valueChanged
// fires when typing ends, not on each key.
QDoubleSpinBox *mmBox(QWidget *parent, double max = 2000)
{
    auto *b = new QDoubleSpinBox(parent);
    b->setDecimals(2);
    b->setRange(-max, max);
    b->setSuffix(QStringLiteral(" мм"));
    b->setKeyboardTracking(false);
    return b;
}

// Each item shows its text and keeps the attribute value to store as its data.
QComboBox *choices(QWidget *parent, const QList<std::pair<QString, QString>> &items)
{
    auto *c = new QComboBox(parent);
    for (const auto &[text, value] : items)
        c->addItem(text, value);
    return c;
}

QToolButton *styleButton(QWidget *parent, const QString &text, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tip);
    b->setCheckable(true);
    return b;
}

// The attribute a memo keeps its text in.
QString textAttribute(const ReportNode &n)
{
    // A rich view keeps its text in RichEdit.Text; any other object uses the first of these
    // attributes it has, in this order, and Text when it has none.
    if (n.type == QLatin1String("TfrxRichView"))
        return QStringLiteral("RichEdit.Text");
    for (const char *a : {"Text", "Memo.Text", "Memo.UTF8W", "Memo.UTF8"})
        if (n.has(QLatin1String(a)))
            return QLatin1String(a);
    return QStringLiteral("Text");
}

} // namespace

CommitTextEdit::CommitTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    // Tab moves focus instead of inserting a tab, so leaving the field commits it.
    setTabChangesFocus(true);
}

void CommitTextEdit::commit()
{
    // Only a modified document emits, and the flag is cleared, so Ctrl+Enter followed by a focus
    // loss commits once.
    if (document()->isModified()) {
        document()->setModified(false);
        Q_EMIT committed();
    }
}

void CommitTextEdit::focusOutEvent(QFocusEvent *event)
{
    commit();
    QPlainTextEdit::focusOutEvent(event);
}

void CommitTextEdit::keyPressEvent(QKeyEvent *event)
{
    // Ctrl with Return or Enter commits and inserts no line break; a plain Return still breaks the
    // line.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        commit();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

PropertyPanel::PropertyPanel(TemplateDocument *document, QWidget *parent) : QScrollArea(parent), m_document(document)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    build();
    // The panel starts with no target.
    setTargets(-1, {}, {});
}

QGroupBox *PropertyPanel::group(const QString &title, QFormLayout **form)
{
    auto *g = new QGroupBox(title);
    *form = new QFormLayout(g);
    (*form)->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Needs the content widget and its layout that build sets up first; the box is returned so the
    // caller can show or hide the whole group.
    widget()->layout()->addWidget(g);
    return g;
}

void PropertyPanel::build()
{
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(4, 4, 4, 4);
    setWidget(content);
    // Reused as the form of each group in turn.
    QFormLayout *f = nullptr;

    group(QStringLiteral("Объект"), &m_common);
    lblKind = new QLabel;
    editName = new QLineEdit;
    editLeft = mmBox(this);
    editTop = mmBox(this);
    editWidth = mmBox(this);
    editHeight = mmBox(this);
    m_common->addRow(QStringLiteral("Тип"), lblKind);
    m_common->addRow(QStringLiteral("Имя"), editName);
    m_common->addRow(QStringLiteral("Слева"), editLeft);
    m_common->addRow(QStringLiteral("Сверху"), editTop);
    m_common->addRow(QStringLiteral("Ширина"), editWidth);
    m_common->addRow(QStringLiteral("Высота"), editHeight);
    connect(editName, &QLineEdit::editingFinished, this, &PropertyPanel::commitName);
    // The boxes show millimetres, but Left, Top, Width and Height are stored as pixel values;
    // allKinds applies them to every selected object, whatever its kind.
    const QList<std::pair<QDoubleSpinBox *, const char *>> geometry = {
        {editLeft, "Left"}, {editTop, "Top"}, {editWidth, "Width"}, {editHeight, "Height"}};
    for (const auto &[box, attr] : geometry)
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, name = QLatin1String(attr)](double mm) {
            if (!m_updating)
                setAttribute(QStringLiteral("Положение и размер"), name, fr3::numberText(design::mmToPx(mm)), true);
        });

    m_text = group(QStringLiteral("Текст"), &f);
    editText = new CommitTextEdit;
    editText->setObjectName(QStringLiteral("editText"));
    editText->setMinimumHeight(70);
    editText->setPlaceholderText(QStringLiteral("Текст; выражения в [ ], например [<Оборудование.\"Наименование\">]"));
    f->addRow(editText);
    chkExpressions = new QCheckBox(QStringLiteral("Выражения в [ ]"));
    chkHtml = new QCheckBox(QStringLiteral("HTML-теги"));
    chkWordWrap = new QCheckBox(QStringLiteral("Перенос слов"));
    chkHideZeros = new QCheckBox(QStringLiteral("Не показывать нули"));
    cmbStretch = choices(this, {{QStringLiteral("Нет"), QStringLiteral("smDefault")},
                                {QStringLiteral("По высоте текста"), QStringLiteral("smActualHeight")},
                                {QStringLiteral("До высоты бэнда"), QStringLiteral("smMaxHeight")}});
    f->addRow(chkExpressions);
    f->addRow(chkHtml);
    f->addRow(chkWordWrap);
    f->addRow(chkHideZeros);
    f->addRow(QStringLiteral("Растягивание"), cmbStretch);
    connect(editText, &CommitTextEdit::committed, this, &PropertyPanel::commitText);
    const QList<std::pair<QCheckBox *, std::pair<const char *, bool>>> flags = {
        {chkExpressions, {"AllowExpressions", true}}, {chkHtml, {"AllowHTMLTags", false}},
        {chkWordWrap, {"WordWrap", true}}, {chkHideZeros, {"HideZeros", false}}};
    for (const auto &[box, attr] : flags)
        connect(box, &QCheckBox::toggled, this, [this, name = QLatin1String(attr.first)](bool on) {
            if (!m_updating)
                setFlag(QStringLiteral("Свойства текста"), name, on);
        });
    // activated fires only on a user's choice, so the combo boxes need no m_updating check.
    connect(cmbStretch, &QComboBox::activated, this, [this] {
        setAttribute(QStringLiteral("Растягивание"), QStringLiteral("StretchMode"), cmbStretch->currentData().toString());
    });

    m_font = group(QStringLiteral("Шрифт"), &f);
    editFont = new QFontComboBox;
    editFontSize = new QDoubleSpinBox;
    editFontSize->setObjectName(QStringLiteral("editFontSize"));
    editFontSize->setRange(1, 200);
    editFontSize->setDecimals(0);
    editFontSize->setSuffix(QStringLiteral(" пт"));
    editFontSize->setKeyboardTracking(false);
    btnBold = styleButton(this, QStringLiteral("Ж"), QStringLiteral("Полужирный"));
    btnItalic = styleButton(this, QStringLiteral("К"), QStringLiteral("Курсив"));
    btnItalic->setObjectName(QStringLiteral("btnItalic"));
    btnUnderline = styleButton(this, QStringLiteral("Ч"), QStringLiteral("Подчеркнутый"));
    btnStrike = styleButton(this, QStringLiteral("З"), QStringLiteral("Зачеркнутый"));
    btnFontColor = new ColorButton(false);
    auto *styles = new QHBoxLayout;
    for (QToolButton *b : {btnBold, btnItalic, btnUnderline, btnStrike})
        styles->addWidget(b);
    styles->addWidget(btnFontColor);
    styles->addStretch();
    f->addRow(QStringLiteral("Шрифт"), editFont);
    f->addRow(QStringLiteral("Размер"), editFontSize);
    f->addRow(styles);
    // The name as the template writes it, also of a font this machine does not have.
    editFont->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    editFont->setMinimumContentsLength(10);
    // A blank family is ignored; the family comes either from the list or from a typed name, which
    // may be a font this machine does not have.
    const auto applyFamily = [this](const QString &family) {
        if (!m_updating && !family.trimmed().isEmpty())
            editFontWith([&](QFont &fnt, QColor &) { fnt.setFamily(family.trimmed()); });
    };
    connect(editFont, &QFontComboBox::currentFontChanged, this, [applyFamily](const QFont &font) { applyFamily(font.family()); });
    connect(editFont->lineEdit(), &QLineEdit::editingFinished, this, [this, applyFamily] { applyFamily(editFont->currentText()); });
    connect(editFontSize, &QDoubleSpinBox::valueChanged, this, [this](double pt) {
        if (!m_updating)
            editFontWith([&](QFont &fnt, QColor &) { fnt.setPointSizeF(pt); });
    });
    // Each style button is paired with the QFont setter it calls.
    const QList<std::pair<QToolButton *, void (QFont::*)(bool)>> styleSetters = {
        {btnBold, &QFont::setBold}, {btnItalic, &QFont::setItalic}, {btnUnderline, &QFont::setUnderline}, {btnStrike, &QFont::setStrikeOut}};
    for (const auto &[button, setter] : styleSetters)
        connect(button, &QToolButton::toggled, this, [this, setter = setter](bool on) {
            if (!m_updating)
                editFontWith([&](QFont &fnt, QColor &) { (fnt.*setter)(on); });
        });
    connect(btnFontColor, &ColorButton::colorChosen, this, [this](const QColor &c) {
        editFontWith([&](QFont &, QColor &color) { color = c; });
    });

    m_align = group(QStringLiteral("Выравнивание"), &f);
    cmbHAlign = choices(this, {{QStringLiteral("Слева"), QStringLiteral("haLeft")}, {QStringLiteral("По центру"), QStringLiteral("haCenter")},
                               {QStringLiteral("Справа"), QStringLiteral("haRight")}, {QStringLiteral("По ширине"), QStringLiteral("haBlock")}});
    cmbVAlign = choices(this, {{QStringLiteral("Сверху"), QStringLiteral("vaTop")}, {QStringLiteral("По центру"), QStringLiteral("vaCenter")},
                               {QStringLiteral("Снизу"), QStringLiteral("vaBottom")}});
    f->addRow(QStringLiteral("По горизонтали"), cmbHAlign);
    f->addRow(QStringLiteral("По вертикали"), cmbVAlign);
    connect(cmbHAlign, &QComboBox::activated, this, [this] {
        setAttribute(QStringLiteral("Выравнивание"), QStringLiteral("HAlign"), cmbHAlign->currentData().toString());
    });
    connect(cmbVAlign, &QComboBox::activated, this, [this] {
        setAttribute(QStringLiteral("Выравнивание"), QStringLiteral("VAlign"), cmbVAlign->currentData().toString());
    });

    m_frame = group(QStringLiteral("Рамка и заливка"), &f);
    auto *sides = new QGridLayout;
    const char *sideNames[] = {"Слева", "Справа", "Сверху", "Снизу"};
    // Each checked side sets its bit: left 1, right 2, top 4, bottom 8; left and bottom checked
    // store Frame.Typ 9.
    for (int i = 0; i < 4; ++i) {
        chkFrame[i] = new QCheckBox(QString::fromUtf8(sideNames[i]));
        sides->addWidget(chkFrame[i], i / 2, i % 2);
        connect(chkFrame[i], &QCheckBox::toggled, this, [this] {
            if (m_updating)
                return;
            int bits = 0;
            for (int k = 0; k < 4; ++k)
                bits |= chkFrame[k]->isChecked() ? 1 << k : 0;
            setAttribute(QStringLiteral("Рамка"), QStringLiteral("Frame.Typ"), QString::number(bits), true);
        });
    }
    editFrameWidth = new QDoubleSpinBox;
    editFrameWidth->setRange(0.1, 20);
    editFrameWidth->setDecimals(1);
    editFrameWidth->setKeyboardTracking(false);
    btnFrameColor = new ColorButton(false);
    btnFill = new ColorButton(true);
    f->addRow(sides);
    f->addRow(QStringLiteral("Толщина"), editFrameWidth);
    f->addRow(QStringLiteral("Цвет линии"), btnFrameColor);
    f->addRow(QStringLiteral("Заливка"), btnFill);
    connect(editFrameWidth, &QDoubleSpinBox::valueChanged, this, [this](double w) {
        if (!m_updating)
            setAttribute(QStringLiteral("Рамка"), QStringLiteral("Frame.Width"), fr3::numberText(w), true);
    });
    connect(btnFrameColor, &ColorButton::colorChosen, this, [this](const QColor &c) {
        setAttribute(QStringLiteral("Рамка"), QStringLiteral("Frame.Color"), fr3::colorText(c), true);
    });
    connect(btnFill, &ColorButton::colorChosen, this, [this](const QColor &c) {
        // A fill replaces the Color attribute with Fill.BackColor, and only on objects of the
        // first target's kind.
        edit(QStringLiteral("Заливка"), [&](ReportNode &n, const NodePath &) {
            n.removeAttr(QStringLiteral("Color"));
            n.setAttr(QStringLiteral("Fill.BackColor"), fr3::colorText(c));
        });
    });

    m_format = group(QStringLiteral("Формат"), &f);
    cmbFormatKind = choices(this, {{QStringLiteral("Текст"), QStringLiteral("fkText")}, {QStringLiteral("Число"), QStringLiteral("fkNumeric")},
                                   {QStringLiteral("Дата и время"), QStringLiteral("fkDateTime")},
                                   {QStringLiteral("Логическое"), QStringLiteral("fkBoolean")}});
    cmbFormat = new QComboBox;
    cmbFormat->setEditable(true);
    cmbFormat->addItems({QStringLiteral("%2.2n"), QStringLiteral("%g"), QStringLiteral("%2.2f"), QStringLiteral("dd.mm.yyyy"),
                         QStringLiteral("d mmmm yyyy"), QStringLiteral("Нет,Да")});
    f->addRow(QStringLiteral("Вид"), cmbFormatKind);
    f->addRow(QStringLiteral("Формат"), cmbFormat);
    connect(cmbFormatKind, &QComboBox::activated, this, [this] {
        setAttribute(QStringLiteral("Формат"), QStringLiteral("DisplayFormat.Kind"), cmbFormatKind->currentData().toString());
    });
    // editingFinished also fires on a plain focus loss, so an unchanged format string makes no
    // change; picking a listed string is handled by activated below.
    connect(cmbFormat->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!m_updating && first() && first()->attr(QStringLiteral("DisplayFormat.FormatStr")) != cmbFormat->currentText())
            setAttribute(QStringLiteral("Формат"), QStringLiteral("DisplayFormat.FormatStr"), cmbFormat->currentText());
    });
    connect(cmbFormat, &QComboBox::activated, this, [this] {
        setAttribute(QStringLiteral("Формат"), QStringLiteral("DisplayFormat.FormatStr"), cmbFormat->currentText());
    });

    m_data = group(QStringLiteral("Данные"), &f);
    cmbDataset = new QComboBox;
    cmbField = new QComboBox;
    cmbField->setObjectName(QStringLiteral("cmbField"));
    f->addRow(QStringLiteral("Набор данных"), cmbDataset);
    f->addRow(QStringLiteral("Поле"), cmbField);
    // Index 0 stands for no dataset; choosing a dataset passes no field, so the field is cleared.
    connect(cmbDataset, &QComboBox::activated, this, [this] {
        commitDataset(cmbDataset->currentIndex() > 0 ? cmbDataset->currentText() : QString(), QString());
    });
    // Index 0 of either combo box means none, passed on as an empty name.
    connect(cmbField, &QComboBox::activated, this, [this] {
        commitDataset(cmbDataset->currentIndex() > 0 ? cmbDataset->currentText() : QString(),
                      cmbField->currentIndex() > 0 ? cmbField->currentText() : QString());
    });

    m_picture = group(QStringLiteral("Рисунок"), &f);
    chkPictureStretched = new QCheckBox(QStringLiteral("Растянуть по размеру"));
    chkKeepAspect = new QCheckBox(QStringLiteral("Сохранять пропорции"));
    chkCenter = new QCheckBox(QStringLiteral("По центру"));
    btnLoadPicture = new QToolButton;
    btnLoadPicture->setText(QStringLiteral("Загрузить..."));
    btnClearPicture = new QToolButton;
    btnClearPicture->setText(QStringLiteral("Очистить"));
    auto *pictureButtons = new QHBoxLayout;
    pictureButtons->addWidget(btnLoadPicture);
    pictureButtons->addWidget(btnClearPicture);
    pictureButtons->addStretch();
    for (QCheckBox *c : {chkPictureStretched, chkKeepAspect, chkCenter})
        f->addRow(c);
    f->addRow(pictureButtons);
    const QList<std::pair<QCheckBox *, const char *>> pictureFlags = {
        {chkPictureStretched, "Stretched"}, {chkKeepAspect, "KeepAspectRatio"}, {chkCenter, "Center"}};
    for (const auto &[box, attr] : pictureFlags)
        connect(box, &QCheckBox::toggled, this, [this, name = QLatin1String(attr)](bool on) {
            if (!m_updating)
                setFlag(QStringLiteral("Свойства рисунка"), name, on);
        });
    connect(btnLoadPicture, &QToolButton::clicked, this, &PropertyPanel::loadPicture);
    connect(btnClearPicture, &QToolButton::clicked, this, [this] {
        edit(QStringLiteral("Очистить рисунок"), [](ReportNode &n, const NodePath &) { n.removeAttr(QStringLiteral("Picture.PropData")); });
    });

    m_shape = group(QStringLiteral("Фигура"), &f);
    cmbShape = choices(this, {{QStringLiteral("Прямоугольник"), QStringLiteral("skRectangle")}, {QStringLiteral("Эллипс"), QStringLiteral("skEllipse")}});
    f->addRow(QStringLiteral("Вид"), cmbShape);
    connect(cmbShape, &QComboBox::activated, this, [this] {
        setAttribute(QStringLiteral("Фигура"), QStringLiteral("Shape"), cmbShape->currentData().toString());
    });

    m_bandBox = group(QStringLiteral("Бэнд"), &f);
    editRowCount = new QSpinBox;
    editRowCount->setRange(0, 100000);
    editRowCount->setKeyboardTracking(false);
    chkBandStretched = new QCheckBox(QStringLiteral("Растягивается по содержимому"));
    chkStartNewPage = new QCheckBox(QStringLiteral("С новой страницы"));
    chkPrintOnFirstPage = new QCheckBox(QStringLiteral("Печатать на первой странице"));
    chkReprint = new QCheckBox(QStringLiteral("Повторять на каждой странице"));
    editCondition = new QLineEdit;
    editCondition->setPlaceholderText(QStringLiteral("<Оборудование.\"Тип\">"));
    cmbChild = new QComboBox;
    f->addRow(QStringLiteral("Строк без данных"), editRowCount);
    f->addRow(chkBandStretched);
    f->addRow(chkStartNewPage);
    f->addRow(chkPrintOnFirstPage);
    f->addRow(chkReprint);
    f->addRow(QStringLiteral("Условие группы"), editCondition);
    f->addRow(QStringLiteral("Дочерний бэнд"), cmbChild);
    connect(editRowCount, &QSpinBox::valueChanged, this, [this](int n) {
        if (!m_updating)
            setAttribute(QStringLiteral("Число строк"), QStringLiteral("RowCount"), QString::number(n));
    });
    const QList<std::pair<QCheckBox *, const char *>> bandFlags = {
        {chkBandStretched, "Stretched"}, {chkStartNewPage, "StartNewPage"}, {chkPrintOnFirstPage, "PrintOnFirstPage"},
        {chkReprint, "ReprintOnNewPage"}};
    for (const auto &[box, attr] : bandFlags)
        connect(box, &QCheckBox::toggled, this, [this, name = QLatin1String(attr)](bool on) {
            if (!m_updating)
                setFlag(QStringLiteral("Свойства бэнда"), name, on);
        });
    // As with the format string, leaving the field without a change makes no edit.
    connect(editCondition, &QLineEdit::editingFinished, this, [this] {
        if (!m_updating && first() && first()->attr(QStringLiteral("Condition")) != editCondition->text())
            setAttribute(QStringLiteral("Условие группы"), QStringLiteral("Condition"), editCondition->text());
    });
    connect(cmbChild, &QComboBox::activated, this, [this] {
        edit(QStringLiteral("Дочерний бэнд"), [&](ReportNode &n, const NodePath &) {
            // The first entry removes the Child attribute; any other names the band to print as
            // the child.
            if (cmbChild->currentIndex() > 0)
                n.setAttr(QStringLiteral("Child"), cmbChild->currentText());
            else
                n.removeAttr(QStringLiteral("Child"));
        });
    });

    m_pageBox = group(QStringLiteral("Страница"), &f);
    cmbPaper = new QComboBox;
    for (const Paper &p : Papers)
        cmbPaper->addItem(QLatin1String(p.name));
    cmbPaper->addItem(QStringLiteral("Другой"));
    editPaperWidth = mmBox(this);
    editPaperHeight = mmBox(this);
    cmbOrientation = choices(this, {{QStringLiteral("Книжная"), QStringLiteral("poPortrait")}, {QStringLiteral("Альбомная"), QStringLiteral("poLandscape")}});
    f->addRow(QStringLiteral("Формат"), cmbPaper);
    f->addRow(QStringLiteral("Ширина"), editPaperWidth);
    f->addRow(QStringLiteral("Высота"), editPaperHeight);
    f->addRow(QStringLiteral("Ориентация"), cmbOrientation);
    const char *marginNames[] = {"Поле слева", "Поле справа", "Поле сверху", "Поле снизу"};
    const char *marginAttrs[] = {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"};
    for (int i = 0; i < 4; ++i) {
        editMargin[i] = mmBox(this, 500);
        f->addRow(QString::fromUtf8(marginNames[i]), editMargin[i]);
        // Margins are stored in millimetres as typed, unlike object geometry.
        connect(editMargin[i], &QDoubleSpinBox::valueChanged, this, [this, name = QLatin1String(marginAttrs[i])](double mm) {
            if (!m_updating)
                setAttribute(QStringLiteral("Поля страницы"), name, fr3::numberText(mm));
        });
    }
    // The last item, after the listed papers, is a custom size and sets nothing; a listed paper is
    // turned to the current orientation, its width and height swapped for landscape.
    connect(cmbPaper, &QComboBox::activated, this, [this](int i) {
        if (i < int(std::size(Papers))) {
            const bool landscape = cmbOrientation->currentData() == QLatin1String("poLandscape");
            const Paper &p = Papers[i];
            setPaper(landscape ? p.height : p.width, landscape ? p.width : p.height, p.size);
        }
    });
    for (QDoubleSpinBox *b : {editPaperWidth, editPaperHeight})
        connect(b, &QDoubleSpinBox::valueChanged, this, [this] {
            // A typed width or height records PaperSize 256 instead of a listed size.
            if (!m_updating)
                setPaper(editPaperWidth->value(), editPaperHeight->value(), 256);
        });
    connect(cmbOrientation, &QComboBox::activated, this, [this] {
        const bool landscape = cmbOrientation->currentData() == QLatin1String("poLandscape");
        const double w = editPaperWidth->value(), h = editPaperHeight->value();
        edit(QStringLiteral("Ориентация"), [&](ReportNode &n, const NodePath &) {
            n.setAttr(QStringLiteral("Orientation"), landscape ? QStringLiteral("poLandscape") : QStringLiteral("poPortrait"));
            // The paper turns with the page.
            if ((landscape && w < h) || (!landscape && w > h)) {
                n.setNumber(QStringLiteral("PaperWidth"), h);
                n.setNumber(QStringLiteral("PaperHeight"), w);
            }
        });
    });
    v->addStretch();
}

void PropertyPanel::setDatasets(const QList<std::pair<QString, QStringList>> &datasets)
{
    m_datasets = datasets;
    refresh();
}

void PropertyPanel::setTargets(int page, const NodePath &band, const QList<NodePath> &objects)
{
    // A text being typed belongs to what was selected while it was typed.
    editText->commit();
    m_page = page;
    m_band = band;
    m_objects = objects;
    // Objects win over a band, a band over a page; a negative page with nothing else means no
    // target.
    m_target = !objects.isEmpty() ? Target::Objects : !band.isEmpty() ? Target::Band : page >= 0 ? Target::Page : Target::None;
    refresh();
}

QList<NodePath> PropertyPanel::targets() const
{
    switch (m_target) {
    case Target::Objects: return m_objects;
    case Target::Band: return {m_band};
    // A page's path has one element, its index.
    case Target::Page: return {{m_page}};
    case Target::None: break;
    }
    return {};
}

const ReportNode *PropertyPanel::first() const
{
    const QList<NodePath> t = targets();
    // Null when there is no target or its node is not found.
    return t.isEmpty() ? nullptr : m_document->node(t.first());
}

fr3::FontSpec PropertyPanel::inheritedFont(const NodePath &object) const
{
    // The first one and two path elements are the object's page and band; the page's font is built
    // with no parent, the band's inherits it and the object's inherits the band's, each missing
    // node falling back to its parent's font.
    const ReportNode *page = m_document->node(object.mid(0, 1));
    const ReportNode *band = m_document->node(object.mid(0, 2));
    const fr3::FontSpec pageFont = page ? fr3::font(*page, nullptr) : fr3::FontSpec{};
    const fr3::FontSpec bandFont = band ? fr3::font(*band, &pageFont) : pageFont;
    const ReportNode *n = m_document->node(object);
    return n ? fr3::font(*n, &bandFont) : bandFont;
}

void PropertyPanel::edit(const QString &text, const std::function<void(ReportNode &, const NodePath &)> &mutate, bool allKinds)
{
    // Does nothing while the widgets are being filled.
    if (m_updating)
        return;
    const ReportNode *head = first();
    QList<AttributeChange> changes;
    for (const NodePath &path : targets()) {
        const ReportNode *n = m_document->node(path);
        // Properties of one kind go to the objects of that kind.
        if (!n || (!allKinds && head && n->type != head->type))
            continue;
        // A copy keeps the node intact until the document applies the changes.
        ReportNode copy;
        copy.type = n->type;
        copy.attributes = n->attributes;
        mutate(copy, path);
        // An attribute that is new or has a different value becomes a change with the value; one
        // the copy lost becomes a change with no value, a removal.
        for (const auto &[name, value] : copy.attributes)
            if (!n->has(name) || n->attr(name) != value)
                changes.append({path, name, value});
        for (const auto &[name, value] : n->attributes)
            if (!copy.has(name))
                changes.append({path, name, std::nullopt});
    }
    // All targets' changes go to the document in one call under one text.
    m_document->setAttributes(changes, text);
}

void PropertyPanel::setAttribute(const QString &text, const QString &name, const QString &value, bool allKinds)
{
    edit(text, [&](ReportNode &n, const NodePath &) { n.setAttr(name, value); }, allKinds);
}

void PropertyPanel::setFlag(const QString &text, const QString &name, bool value)
{
    edit(text, [&](ReportNode &n, const NodePath &) { n.setFlag(name, value); });
}

void PropertyPanel::editFontWith(const std::function<void(QFont &, QColor &)> &change)
{
    edit(QStringLiteral("Шрифт"), [&](ReportNode &n, const NodePath &path) {
        // Starts from the inherited font, so an object that had no font of its own is given the
        // whole font with the one change applied.
        fr3::FontSpec f = inheritedFont(path);
        change(f.font, f.color);
        fr3::setFont(n, f);
    });
}

void PropertyPanel::setPaper(double widthMm, double heightMm, int paperSize)
{
    edit(QStringLiteral("Формат бумаги"), [&](ReportNode &n, const NodePath &) {
        n.setNumber(QStringLiteral("PaperWidth"), widthMm);
        n.setNumber(QStringLiteral("PaperHeight"), heightMm);
        n.setAttr(QStringLiteral("PaperSize"), QString::number(paperSize));
    });
}

void PropertyPanel::commitName()
{
    const ReportNode *n = first();
    const QString name = editName->text().trimmed();
    // A page is not renamed, and an unchanged name makes no edit.
    if (m_updating || !n || m_target == Target::Page || name == n->name())
        return;
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QString problem;
    if (!identifier.match(name).hasMatch())
        problem = QStringLiteral("Имя может состоять из латинских букв, цифр и знака подчеркивания и начинаться с буквы");
    else if (m_document->report().root().findByName(name))
        problem = QStringLiteral("Имя «%1» уже занято").arg(name);
    if (!problem.isEmpty()) {
        Messages::warning(problem);
        // Refreshing puts the old name back into the field.
        refresh();
        return;
    }
    const QString old = n->name();
    const NodePath path = targets().first();
    // Renaming and updating the child links are one change set.
    QList<AttributeChange> changes{{path, QStringLiteral("Name"), name}};
    // Bands that print this one as their child keep it.
    if (const ReportNode *page = m_document->node(path.mid(0, 1)); page && m_target == Target::Band)
        for (size_t i = 0; i < page->children.size(); ++i)
            if (page->children[i].attr(QStringLiteral("Child")) == old)
                changes.append({{path.first(), int(i)}, QStringLiteral("Child"), name});
    m_document->setAttributes(changes, QStringLiteral("Переименовать"));
}

void PropertyPanel::commitText()
{
    const QString text = editText->toPlainText();
    edit(QStringLiteral("Текст"), [&](ReportNode &n, const NodePath &) {
        // Texts are stored with Windows line ends, as designers save them.
        QString stored = text;
        if (n.type != QLatin1String("TfrxRichView"))
            stored.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        n.setAttr(textAttribute(n), stored);
    });
}

void PropertyPanel::commitDataset(const QString &dataset, const QString &field)
{
    const Report &report = m_document->report();
    edit(QStringLiteral("Набор данных"), [&](ReportNode &n, const NodePath &) {
        const QString oldField = n.attr(QStringLiteral("DataField"));
        // The old field's expression is built before the dataset changes, for the comparison
        // below.
        const QString oldExpression = reportedit::itemExpression(QStringLiteral("field"), reportedit::datasetName(report, n), oldField);
        reportedit::setDataset(report, n, dataset);
        // A band only takes the dataset; it has no field.
        if (reportedit::isBand(n))
            return;
        if (field.isEmpty() || dataset.isEmpty())
            n.removeAttr(QStringLiteral("DataField"));
        else
            n.setAttr(QStringLiteral("DataField"), field);
        // A text that printed the old field prints the new one.
        if (isText(n) && !field.isEmpty()) {
            const QString t = fr3::memoText(n);
            // A text is replaced only when it is empty or still prints the old field, so a written
            // text stays.
            if (t.isEmpty() || t == oldExpression)
                n.setAttr(textAttribute(n), reportedit::itemExpression(QStringLiteral("field"), dataset, field));
        }
    });
}

void PropertyPanel::loadPicture()
{
    const QString path = FileDialogs::openFileName(QStringLiteral("Рисунок"), {},
                                                   QStringLiteral("Рисунки (*.png *.jpg *.jpeg *.bmp *.gif);;Все файлы (*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    const QImage image(path);
    if (image.isNull()) {
        Messages::warning(QStringLiteral("Не удалось прочитать рисунок: ") + path);
        return;
    }
    // Any readable image is stored re-encoded as PNG.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    edit(QStringLiteral("Загрузить рисунок"), [&](ReportNode &n, const NodePath &) {
        n.setAttr(QStringLiteral("Picture.PropData"), fr3::pictureProp(png));
        // Removing DataField leaves the loaded picture unbound to a field.
        n.removeAttr(QStringLiteral("DataField"));
    });
}

void PropertyPanel::commitTyped()
{
    editText->commit();
}

void PropertyPanel::focusText()
{
    // Focus moves only when the text group is shown, that is when the target has a text.
    if (m_text->isVisible()) {
        editText->setFocus();
        editText->selectAll();
    }
}
