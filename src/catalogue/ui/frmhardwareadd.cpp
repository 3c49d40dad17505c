/*
 * Implements the equipment edit dialog, with three tabs: main fields, a characteristics grid and a
 * photo. Callers reset and fill it in order (Clear, setCategoryNo, setStoredPicture, setFields or
 * presetDate, setCharacteristics), then call exec. After Accepted they read back fields(),
 * characteristics(), articleGenerated() and the picture state. Price, purchase price and discount
 * are coupled: changing the price, the discount or the НДС rate recomputes the purchase price, and
 * changing the purchase price recomputes the discount, with m_coupling stopping each update from
 * echoing back. exec refuses to run without a connection and reloads the completion lists;
 * okClicked accepts only once an article is present, generating one when it is empty.
 */
#include "frmhardwareadd.h"

#include "articlecode.h"
#include "childhost.h"
#include "dialogbuttons.h"
#include "filestore.h"
#include "frmuniversal.h"
#include "hardwarestore.h"
#include "imageprocess.h"
#include "services.h"
#include "session.h"
#include "storefailure.h"
#include "widgetutil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The characteristic length that the delegate and the setter below use: a new text takes at most
// 100 characters.
constexpr int AttributeLength = 100;

QDoubleSpinBox *moneySpin(QWidget *parent)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setDecimals(2);
    // Money is entered from 0 to 1e12 with two decimals and no step buttons.
    spin->setRange(0, 1e12);
    spin->setGroupSeparatorShown(true);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setAlignment(Qt::AlignRight);
    spin->setMinimumWidth(140);
    return spin;
}

QDoubleSpinBox *percentSpin(QWidget *parent, double minimum)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setDecimals(2);
    // The minimum is the caller's choice: the discount accepts values down to -999999, while the
    // НДС rate starts at 0. Both stop at 100.
    spin->setRange(minimum, 100);
    spin->setAlignment(Qt::AlignRight);
    spin->setMinimumWidth(100);
    return spin;
}

QPlainTextEdit *memo(QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    // Tab moves focus instead of inserting a tab character.
    edit->setTabChangesFocus(true);
    edit->setMinimumHeight(60);
    return edit;
}

// Editors of the characteristics take 100 characters, or a longer stored value whole, so that
// opening it does not cut it.
class AttributeDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The limit is the larger of 100 and the stored text's length: a 140-character value opens
        // with room for 140, and a 30-character one with room for 100.
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setMaxLength(std::max<int>(AttributeLength, index.data(Qt::EditRole).toString().size()));
        return editor;
    }
};

// A characteristic's name or value as edited: 100 characters, or as many as it had; the value on
// one line.
std::function<bool(Characteristic &, const QVariant &)> attributeSetter(QString Characteristic::*member,
                                                                        bool oneLine)
{
    return [member, oneLine](Characteristic &r, const QVariant &value) {
        QString text = value.toString();
        // The value keeps only its first line; the name may hold several.
        if (oneLine)
            text = firstLine(text);
        // Cut to the larger of 100 and the old length. Pasting 250 characters into an empty name
        // keeps 100, while editing a stored 140-character value keeps up to 140.
        text.truncate(std::max<qsizetype>(AttributeLength, (r.*member).size()));
        r.*member = text;
        // Always reports success, because the text is already cut to fit.
        return true;
    };
}

QList<GridColumn<Characteristic>> attributeColumns()
{
    return {
        {.title = QStringLiteral("Наименование"), .width = 130, .display = cellOf(&Characteristic::attname),
         .set = attributeSetter(&Characteristic::attname, false)},
        {.title = QStringLiteral("Значение"), .width = 676, .display = cellOf(&Characteristic::attvalue),
         .set = attributeSetter(&Characteristic::attvalue, true)},
    };
}

} // namespace

HardwarePictureView::HardwarePictureView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(200, 200);
    setCursor(Qt::PointingHandCursor);
}

void HardwarePictureView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void HardwarePictureView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled to fit the widget with its aspect kept, then centred: a 400×200 image in a 300×300
    // view is drawn 300×150, starting at y = 75.
    const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, m_image);
}

void HardwarePictureView::mouseReleaseEvent(QMouseEvent *event)
{
    // Emitted only for a left-button release inside the view, so pressing and then dragging out
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

TfrmHardwareAdd::TfrmHardwareAdd(TfrmUniversal &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setWindowTitle(QStringLiteral("Оборудование"));
    m_articles = new QStringListModel(this);
    m_names = new QStringListModel(this);
    m_developers = new QStringListModel(this);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addTab(buildMainPage(), QStringLiteral("Основные данные"));
    PageControl->addTab(buildAttributesPage(), QStringLiteral("Технические характеристики"));
    PageControl->addTab(buildPicturePage(), QStringLiteral("Фотография"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    // okAccepts is false: OK goes through okClicked, which may refuse to close the dialog.
    const DialogButtons buttons = addOkCancelButtons(this, layout, {.okText = QStringLiteral("Ok"), .okAccepts = false});
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, &TfrmHardwareAdd::okClicked);
    resize(860, 560);
    // OK is enabled only while the session's useractive is above 1. exec sets this again, and
    // okClicked refuses otherwise.
    btnOk->setEnabled(session().useractive > 1);
}

TfrmHardwareAdd::~TfrmHardwareAdd() = default;

TfrmHardwareAdd *TfrmHardwareAdd::shared(TfrmUniversal &db)
{
    // One dialog, created on first use with the owner that sharedDialog gives it, is reused for
    // every item.
    return sharedDialog<TfrmHardwareAdd>([&db](QWidget *owner) { return new TfrmHardwareAdd(db, owner); });
}

QWidget *TfrmHardwareAdd::buildMainPage()
{
    auto *page = new QWidget(this);
    auto lineEdit = [&](QStringListModel *completions, int maxLength) {
        auto *edit = new QLineEdit(page);
        edit->setMaxLength(maxLength); // the column's size: a longer text would not be stored
        ::addCompletion(edit, completions);
        // Text pasted with line breaks is cut to its first line as it arrives; the second
        // textChanged that this causes finds nothing to cut.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { keepFirstLine(edit); });
        return edit;
    };
    editName = lineEdit(m_names, 1000);
    editArticle = lineEdit(m_articles, 200);
    editDeveloper = lineEdit(m_developers, 100);
    editName->setObjectName(QStringLiteral("editName"));
    editArticle->setObjectName(QStringLiteral("editArticle"));
    editDeveloper->setObjectName(QStringLiteral("editDeveloper"));
    memoDetails = memo(page);
    memoComment = memo(page);
    memoDetails->setObjectName(QStringLiteral("memoDetails"));
    memoComment->setObjectName(QStringLiteral("memoComment"));
    limitMemo(memoDetails, 65535, MemoLimit::Utf8Bytes); // TEXT
    limitMemo(memoComment, 1000, MemoLimit::Characters);

    lblArticle = new QLabel(QStringLiteral("Артикул"), page);
    lblArticle->setObjectName(QStringLiteral("lblArticle"));
    QFont underlined = lblArticle->font();
    underlined.setUnderline(true);
    lblArticle->setFont(underlined);
    lblArticle->setCursor(Qt::PointingHandCursor);
    lblArticle->setToolTip(QStringLiteral("Создать артикул"));
    // Clicks on the label are caught in eventFilter, where they generate an article.
    lblArticle->installEventFilter(this);

    editPrice = moneySpin(page);
    editPriceBuy = moneySpin(page);
    editPrice->setObjectName(QStringLiteral("editPrice"));
    editPriceBuy->setObjectName(QStringLiteral("editPriceBuy"));
    // The currency is one of the three offered codes, or any typed code of up to 3 characters.
    comboValuta = editableCombo(page, {QStringLiteral("RUB"), QStringLiteral("EUR"), QStringLiteral("USD")}, 80);
    comboValuta->setCurrentIndex(0);
    comboValuta->setObjectName(QStringLiteral("comboValuta"));
    comboValuta->lineEdit()->setMaxLength(3);
    lblDiscount = new QLabel(QStringLiteral("Скидка, %"), page);
    // A negative discount arises when the purchase price is above the price.
    spinDiscount = percentSpin(page, -999999);
    spinNds = percentSpin(page, 0);
    lblDiscount->setObjectName(QStringLiteral("lblDiscount"));
    spinDiscount->setObjectName(QStringLiteral("spinDiscount"));
    spinNds->setObjectName(QStringLiteral("spinNds"));
    spinNds->setDecimals(0); // stored as a whole number: the rate shown is the rate kept

    chkUpdate = new QCheckBox(page);
    chkUpdate->setObjectName(QStringLiteral("chkUpdate"));
    chkUpdate->setToolTip(QStringLiteral("Дата указана"));
    dateUpdate = new QDateEdit(QDate::currentDate(), page);
    dateUpdate->setObjectName(QStringLiteral("dateUpdate"));
    dateUpdate->setCalendarPopup(true);
    dateUpdate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    dateUpdate->setEnabled(false);
    // The date is editable only while the box is checked, and fields() stores a date only then.
    connect(chkUpdate, &QCheckBox::toggled, dateUpdate, &QWidget::setEnabled);

    // Changes of price, discount and НДС recompute the purchase price, and a change of the
    // purchase price recomputes the discount; see priceChanged and purchaseChanged.
    connect(editPrice, &QDoubleSpinBox::valueChanged, this, &TfrmHardwareAdd::priceChanged);
    connect(spinDiscount, &QDoubleSpinBox::valueChanged, this, &TfrmHardwareAdd::priceChanged);
    connect(spinNds, &QDoubleSpinBox::valueChanged, this, &TfrmHardwareAdd::priceChanged);
    connect(editPriceBuy, &QDoubleSpinBox::valueChanged, this, &TfrmHardwareAdd::purchaseChanged);
    // The discount label turns red when the discount is 0 or less.
    connect(spinDiscount, &QDoubleSpinBox::valueChanged, this, &TfrmHardwareAdd::updateDiscountLabel);

    auto pair = [&](QWidget *first, const QString &caption, QWidget *second) {
        auto *row = new QHBoxLayout;
        row->addWidget(first);
        row->addSpacing(12);
        auto *label = new QLabel(caption, page);
        label->setBuddy(second);
        row->addWidget(label);
        row->addWidget(second);
        row->addStretch();
        return row;
    };
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(chkUpdate);
    dateRow->addWidget(dateUpdate);
    dateRow->addStretch();

    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Наименование"), editName);
    form->addRow(lblArticle, editArticle);
    form->addRow(QStringLiteral("Производитель"), editDeveloper);
    form->addRow(QStringLiteral("Описание"), memoDetails);
    form->addRow(QStringLiteral("Цена"), pair(editPrice, QStringLiteral("Валюта"), comboValuta));
    form->addRow(QStringLiteral("Закупка"), editPriceBuy);
    form->addRow(lblDiscount, pair(spinDiscount, QStringLiteral("НДС, %"), spinNds));
    form->addRow(QStringLiteral("Обновление"), dateRow);
    form->addRow(QStringLiteral("Примечание"), memoComment);
    // Gives the label its starting colour, for the zero discount.
    updateDiscountLabel();
    return page;
}

QWidget *TfrmHardwareAdd::buildAttributesPage()
{
    auto *page = new QWidget(this);
    m_attributes = new GridModel<Characteristic>(attributeColumns(), this);
    gridAttributes = new ShortGrid(m_attributes, page);
    gridAttributes->setObjectName(QStringLiteral("gridAttributes"));
    gridAttributes->setItemDelegate(new AttributeDelegate(gridAttributes));
    // Numbered rows, a little higher for the editor.
    gridAttributes->verticalHeader()->show();
    gridAttributes->verticalHeader()->setDefaultSectionSize(gridAttributes->fontMetrics().height() + 8);
    gridAttributes->installEventFilter(this);

    // Add appends an empty row, makes it current and opens its first column for editing.
    actAttrAdd = m_commands.add(gridAttributes, {QStringLiteral("Добавить"), {}, Right::Any, {}, [this] {
        m_attributes->append();
        const QModelIndex added = m_attributes->index(m_attributes->rowCount() - 1, 0);
        gridAttributes->setCurrentIndex(added);
        gridAttributes->edit(added);
    }});
    // Delete is enabled only while there is a current cell, and it removes that cell's row.
    actAttrDelete = m_commands.add(gridAttributes, {QStringLiteral("Удалить"), {}, Right::Any,
                                                    [this] { return gridAttributes->currentIndex().isValid(); }, [this] {
                                                        m_attributes->removeAt(gridAttributes->currentRow());
                                                        updateAttributeActions();
                                                    }});
    gridAttributes->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(gridAttributes->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmHardwareAdd::updateAttributeActions);
    // Changes of the current row and model resets (as setRows causes) both re-evaluate the Delete
    // action.
    connect(m_attributes, &QAbstractItemModel::modelReset, this, &TfrmHardwareAdd::updateAttributeActions);
    updateAttributeActions();

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(gridAttributes);
    return page;
}

QWidget *TfrmHardwareAdd::buildPicturePage()
{
    auto *page = new QWidget(this);
    imageView = new HardwarePictureView(page);
    imageView->setObjectName(QStringLiteral("imageView"));
    // The photo commands appear in the view's context menu; a left click loads a photo directly.
    actPhotoSave = m_commands.add(imageView, {QStringLiteral("Сохранить фото..."), {}, Right::Any, {}, [this] { savePhoto(); }});
    actPhotoLoad = m_commands.add(imageView, {QStringLiteral("Загрузить фото..."), {}, Right::Any, {}, [this] { loadPhoto(); }});
    actPhotoDelete = m_commands.add(imageView, {QStringLiteral("Удалить фото"), {}, Right::Any, {}, [this] { deletePhoto(); }});
    imageView->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(imageView, &HardwarePictureView::clicked, this, &TfrmHardwareAdd::loadPhoto);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(imageView);
    return page;
}

void TfrmHardwareAdd::setFields(const HardwareFields &f)
{
    editArticle->setText(f.article);
    editName->setText(f.name);
    editDeveloper->setText(f.developer);
    setMemoText(memoDetails, f.details);
    setMemoText(memoComment, f.comment);
    // On the editable combo this also shows a code that is not in the list.
    comboValuta->setCurrentText(f.valuta);
    // A stored date that is not valid leaves the box unchecked and the date as it was.
    chkUpdate->setChecked(f.lastupdate.isValid());
    if (f.lastupdate.isValid())
        dateUpdate->setDate(f.lastupdate);
    {
        // The stored purchase price and discount are shown as stored, not recomputed from each other.
        QScopedValueRollback guard(m_coupling, true);
        editPrice->setValue(f.price);
        spinDiscount->setValue(f.discount);
        spinNds->setValue(f.nds);
        editPriceBuy->setValue(f.pricebuy);
    }
    updateDiscountLabel();
}

HardwareFields TfrmHardwareAdd::fields() const
{
    HardwareFields f;
    f.article = editArticle->text();
    f.name = editName->text();
    f.developer = editDeveloper->text();
    f.details = memoText(memoDetails);
    f.comment = memoText(memoComment);
    f.valuta = comboValuta->currentText();
    f.price = editPrice->value();
    f.pricebuy = editPriceBuy->value();
    f.discount = spinDiscount->value();
    // NDS comes from a spin with 0 decimals, so it is always a whole number.
    f.nds = spinNds->value();
    // With the box unchecked, lastupdate keeps the HardwareFields default.
    if (chkUpdate->isChecked())
        f.lastupdate = dateUpdate->date();
    return f;
}

// Replacing the rows resets the model, which updates the Delete action.
void TfrmHardwareAdd::setCharacteristics(const QList<Characteristic> &rows) { m_attributes->setRows(rows); }

QList<Characteristic> TfrmHardwareAdd::characteristics() const { return m_attributes->rows(); }

void TfrmHardwareAdd::Clear()
{
    editArticle->clear();
    // Forgetting the generated code makes articleGenerated false until a new code is generated.
    m_generatedArticle.clear();
    editName->clear();
    editDeveloper->clear();
    memoComment->clear();
    {
        // Guarded so that zeroing one price does not recompute the others from half-cleared
        // values.
        QScopedValueRollback guard(m_coupling, true);
        editPrice->setValue(0);
        editPriceBuy->setValue(0);
        spinDiscount->setValue(0);
    }
    updateDiscountLabel();
    m_attributes->setRows({});
}

void TfrmHardwareAdd::presetDate()
{
    // A date that is already checked is kept as it is.
    if (chkUpdate->isChecked())
        return;
    dateUpdate->setDate(QDate::currentDate());
    chkUpdate->setChecked(true);
}

bool TfrmHardwareAdd::generateArticle()
{
    // An article already typed is kept and counts as success; a blank one made only of spaces is
    // replaced.
    if (!editArticle->text().trimmed().isEmpty())
        return true;
    const StoreResult<QStringList> existing = readGeneratedArticles(m_db);
    if (showIfFailed(existing))
        return false;
    // nextFreeArticle derives the next code from the existing generated articles and m_newAutoId.
    // An empty result leaves the field unchanged and reports failure.
    const QString code = nextFreeArticle(*existing, m_newAutoId);
    if (code.isEmpty())
        return false;
    editArticle->setText(code);
    // Remembered so that articleGenerated can tell whether the user kept the code.
    m_generatedArticle = code;
    return true;
}

bool TfrmHardwareAdd::articleGenerated() const
{
    // True only while the field still holds exactly the generated code; any edit makes it false,
    // so the save treats the article as typed.
    return !m_generatedArticle.isEmpty() && editArticle->text() == m_generatedArticle;
}

int TfrmHardwareAdd::exec()
{
    // Each showing starts on the main page with the name field focused.
    PageControl->setCurrentIndex(0);
    editName->setFocus();
    if (!connectedOrSay(m_db)) {
        // Without a connection the dialog is not shown and reports Rejected.
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    // The picture starts unchanged for this showing; loadPhoto and deletePhoto set the flag.
    m_imageNeedUpdate = false;
    btnOk->setEnabled(session().useractive > 1);
    fillCompletions();
    // Cleared first so that the previous item's picture never shows. The stored picture is read
    // only when m_imagePathServer is set.
    imageView->clear();
    if (!m_imagePathServer.isEmpty())
        showStoredPicture();
    return QDialog::exec();
}

bool TfrmHardwareAdd::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblArticle && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        generateArticle();
        // Consumed, so the label does nothing else with the click.
        return true;
    }
    if (watched == gridAttributes && event->type() == QEvent::KeyPress) {
        // Enter writes the row being edited; it must not reach the dialog and close it.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // From the grid itself (not from an editor inside it) it starts editing.
            if (window()->focusWidget() == gridAttributes && gridAttributes->currentIndex().isValid())
                gridAttributes->edit(gridAttributes->currentIndex());
            // Consumed in both cases, so Enter never triggers the dialog's default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmHardwareAdd::keepFirstLine(QLineEdit *edit)
{
    const QString text = edit->text();
    const QString first = firstLine(text);
    // Set only when something was cut, so an unchanged text does not loop through textChanged.
    if (first.size() != text.size())
        edit->setText(first);
}

void TfrmHardwareAdd::priceChanged()
{
    // Returns while another update holds m_coupling, so the purchase price written here does not
    // go on to recompute the discount.
    if (m_coupling)
        return;
    QScopedValueRollback guard(m_coupling, true);
    // The purchase price is the price less the discount: a price of 200 with a discount of 15
    // gives (100 − 15) × 200 / 100 = 170.
    const double b = (100 - spinDiscount->value()) * editPrice->value() / 100;
    // A result that is not finite becomes 0.
    editPriceBuy->setValue(std::isfinite(b) ? b : 0);
}

void TfrmHardwareAdd::purchaseChanged()
{
    if (m_coupling)
        return;
    QScopedValueRollback guard(m_coupling, true);
    const double p = editPrice->value();
    double d = 0;
    // With a zero price the discount becomes 0 instead of a division by zero.
    if (p != 0) {
        // The discount is 100 − purchase / price × 100: a purchase of 170 on a price of 200 gives
        // 15, and a purchase of 250 gives −25, which shows in red.
        d = 100 - editPriceBuy->value() / p * 100;
        if (!std::isfinite(d))
            d = 0;
    }
    spinDiscount->setValue(d);
}

void TfrmHardwareAdd::updateDiscountLabel()
{
    if (spinDiscount->value() <= 0) {
        QPalette red = lblDiscount->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        lblDiscount->setPalette(red);
    } else {
        lblDiscount->setPalette(QPalette());
    }
}

void TfrmHardwareAdd::updateAttributeActions()
{
    // Re-evaluates the enable conditions of every command registered in m_commands, the photo
    // commands included.
    m_commands.update();
}

void TfrmHardwareAdd::fillCompletions()
{
    // Read anew at each showing: items deleted meanwhile must not be offered.
    // Completions are a help: a list that cannot be read keeps what it offered before.
    auto fill = [this](QStringListModel *model, HardwareText column) {
        if (const StoreResult<QStringList> values = readHardwareTexts(m_db, column))
            model->setStringList(*values);
    };
    fill(m_articles, HardwareText::Article);
    fill(m_names, HardwareText::Name);
    fill(m_developers, HardwareText::Developer);
}

void TfrmHardwareAdd::addCompletion(QStringListModel *model, const QString &text)
{
    // Empty texts and texts already listed are skipped, so each value appears only once.
    if (text.isEmpty() || model->stringList().contains(text))
        return;
    // Appended so that texts just confirmed stay offered even when the next fillCompletions cannot
    // read the lists.
    const int row = model->rowCount();
    model->insertRows(row, 1);
    model->setData(model->index(row), text);
}

void TfrmHardwareAdd::okClicked()
{
    // Repeats the check that enables OK: at 1 or below nothing happens.
    if (session().useractive <= 1)
        return;
    if (editArticle->text().trimmed().isEmpty()) {
        // An empty article is generated before the dialog closes, and then pending events are
        // processed.
        generateArticle();
        QCoreApplication::processEvents();
    }
    // If generation failed or found no code, the dialog stays open.
    if (editArticle->text().trimmed().isEmpty())
        return;
    addCompletion(m_articles, editArticle->text());
    addCompletion(m_names, editName->text());
    addCompletion(m_developers, editDeveloper->text());
    accept();
}

void TfrmHardwareAdd::loadPhoto()
{
    const QString path = FileDialogs::openFileName(QStringLiteral("Загрузить фото"), {}, photoFilter());
    if (path.isEmpty())
        return;
    QImageReader reader(path);
    // autoTransform applies the orientation stored in the file, so photos show upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // An unreadable file changes nothing: the previous picture, path and flag remain.
    if (image.isNull()) {
        Messages::error(QStringLiteral("Не удалось прочитать фотографию ") + QDir::toNativeSeparators(path));
        return;
    }
    // Path and change flag are recorded for this showing; the image itself is only displayed.
    m_imagePathLocal = path;
    m_imageNeedUpdate = true;
    imageView->setImage(image);
}

void TfrmHardwareAdd::savePhoto()
{
    // Saves the picture as it is shown, which may be a loaded file that is not stored yet.
    const QImage image = imageView->image();
    if (image.isNull())
        return;
    const QString path = FileDialogs::saveFileName(QStringLiteral("Сохранить фото"), {}, photoFilter());
    if (path.isEmpty())
        return;
    // A name whose extension Qt cannot write gets the picture as the store keeps it, a BMP.
    if (!image.save(path))
        image.save(path, "BMP");
}

void TfrmHardwareAdd::deletePhoto()
{
    imageView->clear();
    // Leaves the picture marked as changed, with no local file.
    m_imagePathLocal.clear();
    m_imageNeedUpdate = true;
}

void TfrmHardwareAdd::showStoredPicture()
{
    FileStore store(m_db);
    const StoreResult<QByteArray> picture = store.FileGetByName(m_imagePathServer);
    // A failed read is reported, and an empty array is then decoded.
    showIfFailed(picture);
    imageView->setImage(TfrmImageProcess::decodeStored(picture.valueOr({})));
}
