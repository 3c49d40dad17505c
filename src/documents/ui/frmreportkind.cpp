/*
 * Builds the report settings dialog: a checkable list of formats and a scroll area of parameter
 * fields rebuilt from a report's variables on every ask(). ask() calls prepare(), runs the dialog
 * modally and returns the Choice that accept() fills; collect() reads the fields in creation order
 * for both accept() and the preview button. The outgoing number (numint, num) stays in the dialog
 * between uses: prepare() proposes one when a template asks for it, takeNumber() replaces it, and
 * accept() keeps what the fields gave. eventFilter() records the pressed item and its check state
 * so the click handler can tell a click on the text from a click on the box.
 */
#include "frmreportkind.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "frmuniversal.h"
#include "reportdata.h"
#include "reportmodel.h"
#include "services.h"
#include "widgetutil.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

TfrmReportKind::TfrmReportKind(TfrmUniversal &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setWindowTitle(QStringLiteral("Настройки отчета"));

    formats = new QListWidget(this);
    formats->setObjectName(QStringLiteral("formats"));
    for (const QString &name : reportFormatNames()) {
        auto *item = new QListWidgetItem(name, formats);
        // Items are user-checkable so several formats can be ticked at once; the single selection
        // mode governs only the highlighted row, not the checks.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    formats->setSelectionMode(QAbstractItemView::SingleSelection);
    formats->setToolTip(QStringLiteral("Отметьте один или несколько форматов: документ получит один номер"));
    auto *formatGroup = new QGroupBox(QStringLiteral("Формат отчета"), this);
    auto *formatLayout = new QVBoxLayout(formatGroup);
    formatLayout->addWidget(formats);
    formatGroup->setFixedWidth(130);

    area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *parameterGroup = new QGroupBox(QStringLiteral("Дополнительные параметры отчета"), this);
    auto *parameterLayout = new QVBoxLayout(parameterGroup);
    parameterLayout->addWidget(area);

    btnPreview = new QPushButton(QStringLiteral("Просмотр"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnPreview->setToolTip(QStringLiteral("Показать документ с этими параметрами, ничего не сохраняя"));
    auto *groups = new QHBoxLayout;
    groups->addWidget(formatGroup);
    groups->addWidget(parameterGroup, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groups, 1);
    const DialogButtons buttons = addOkCancelButtons(this, layout, {.more = {{btnPreview, QDialogButtonBox::ActionRole}}});
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    resize(560, 380);

    // A click on a format's name checks it as a click on its box does. The box turns itself
    // before the click is reported (and its press is no item press): only a click that left the
    // state as it was at the press turns it. A double click makes the document with it at once.
    formats->viewport()->installEventFilter(this);
    connect(formats, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // Example: a press on an unchecked name records Unchecked, the box does not turn, so at
        // the click the state is still Unchecked and it is checked here. A press on the box turns
        // it to Checked before itemClicked, the state differs from the recorded one, and nothing
        // more happens.
        if (item == m_pressedItem && item->checkState() == m_pressedState)
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    // Checking first lets accept() pass its format test even when this item was unchecked.
    connect(formats, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        item->setCheckState(Qt::Checked);
        accept();
    });
    connect(btnPreview, &QPushButton::clicked, this, [this] {
        if (!onPreview)
            return;
        QStringList names, values;
        // The number collect() derives is dropped, and collect() is const, so a preview never
        // changes the proposal or the kept number state.
        DocumentNumber unused;
        collect(names, values, unused);
        onPreview(names, values);
    });
}

TfrmReportKind *TfrmReportKind::shared(TfrmUniversal &db)
{
    return sharedDialog<TfrmReportKind>([&db](QWidget *owner) { return new TfrmReportKind(db, owner); });
}

std::optional<TfrmReportKind::Choice> TfrmReportKind::ask(const Report &report, int formatRow,
                                                          const Preview &preview)
{
    // The callback is set only for the length of exec() and cleared afterwards, so the preview
    // button does nothing outside ask() and the dialog keeps no copy of the caller's callback.
    prepare(report, formatRow);
    onPreview = preview;
    const int answer = exec();
    onPreview = nullptr;
    if (answer != Accepted)
        return std::nullopt;
    // m_choice is filled only by accept(), so an accepted dialog always returns the values of that
    // run.
    return m_choice;
}

void TfrmReportKind::takeNumber(const DocumentNumber &number)
{
    numint = number.numint;
    num = number.num;
    // The field exists only when the current template asked for a number; otherwise only the kept
    // state changes.
    if (QLineEdit *field = numberField())
        field->setText(number.num);
}

void TfrmReportKind::prepare(const Report &report, int formatRow)
{
    // The current row is cleared before checking, so an out-of-range formatRow such as -1 leaves
    // every format unchecked and no row current.
    formats->clearSelection();
    formats->setCurrentRow(-1);
    for (int row = 0; row < formats->count(); ++row)
        formats->item(row)->setCheckState(row == formatRow ? Qt::Checked : Qt::Unchecked);
    if (formatRow >= 0 && formatRow < formats->count())
        formats->setCurrentRow(formatRow);

    // The area is built anew: a fresh widget replaces the one of the previous use.
    m_fields.clear();
    // QScrollArea::setWidget deletes the previous widget and every control in it, which is why
    // m_fields is cleared before.
    m_parameters = new QWidget;
    m_parameterLayout = new QVBoxLayout(m_parameters);
    m_parameterLayout->setContentsMargins(10, 4, 10, 4);
    m_parameterLayout->setSpacing(2);
    area->setWidget(m_parameters);

    // After this reset the first number variable makes the proposal and switches its source away
    // from None; a second number variable reuses the same text.
    m_proposed = {};
    for (const ReportVariable &v : report.variables()) {
        // Category variables get neither a label nor a field and take no place in names or values.
        if (v.isCategory())
            continue;
        auto *label = new QLabel(v.name, m_parameters);
        label->setTextFormat(Qt::PlainText);
        m_parameterLayout->addWidget(label);
        if (v.value == QLatin1String("number")) {
            if (m_proposed.source == DocumentNumber::Source::None) {
                // A failed query keeps the previous number.
                if (const auto next = nextOutgoingNumber(m_db))
                    numint = next->numint;
                // The text is made even when the query failed: with a kept numint of 41 and no
                // answer, 41 is proposed again.
                num = outgoingNumberText(numint);
                m_proposed = {DocumentNumber::Source::Proposed, numint, num};
            }
            auto *edit = new QLineEdit(m_proposed.num, m_parameters);
            label->setBuddy(edit);
            m_parameterLayout->addWidget(edit);
            m_fields.append({Field::Kind::Number, v.name, edit});
        } else if (v.value == QLatin1String("date")) {
            // A date parameter starts at today's date each time the dialog is prepared.
            auto *date = new QDateEdit(QDate::currentDate(), m_parameters);
            date->setCalendarPopup(true);
            date->setFixedWidth(120);
            label->setBuddy(date);
            m_parameterLayout->addWidget(date);
            m_fields.append({Field::Kind::Date, v.name, date});
        } else {
            // A literal shows as the text it prints; what is typed is printed as typed.
            auto *edit = new QLineEdit(TData::literalText(v.value), m_parameters);
            label->setBuddy(edit);
            m_parameterLayout->addWidget(edit);
            m_fields.append({Field::Kind::Text, v.name, edit});
        }
        m_parameterLayout->addSpacing(8);
    }
    // An empty label closes the list.
    m_parameterLayout->addWidget(new QLabel(m_parameters));
    m_parameterLayout->addStretch();
    m_choice.number = m_proposed;
    // The first parameter to check (the number), else the format; OK stays the default button,
    // so Enter makes the document at once.
    QWidget *first = m_fields.isEmpty() ? static_cast<QWidget *>(formats) : m_fields.first().control;
    // Focus is set from the event loop after exec() has shown the dialog; the widget as context
    // drops the call if the area is rebuilt first.
    QTimer::singleShot(0, first, [first] { first->setFocus(); });
}

bool TfrmReportKind::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses on the list's viewport count; a press on empty space sets m_pressedItem to
    // null, so no click on an item can match it.
    if (watched == formats->viewport() && event->type() == QEvent::MouseButtonPress) {
        m_pressedItem = formats->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (m_pressedItem)
            m_pressedState = m_pressedItem->checkState();
    }
    // The press is not consumed: the list still handles it.
    return QDialog::eventFilter(watched, event);
}

QList<ReportFormat> TfrmReportKind::chosenFormats() const
{
    QList<ReportFormat> out;
    // A checked row whose text reportFormatFromName does not recognise is left out.
    for (int row = 0; row < formats->count(); ++row)
        if (formats->item(row)->checkState() == Qt::Checked)
            if (const auto f = reportFormatFromName(formats->item(row)->text()))
                out.append(*f);
    return out;
}

void TfrmReportKind::setFormatChecked(ReportFormat format, bool checked)
{
    for (int row = 0; row < formats->count(); ++row)
        if (reportFormatFromName(formats->item(row)->text()) == format)
            formats->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QLineEdit *TfrmReportKind::numberField() const
{
    // The first Number field in creation order wins.
    for (const Field &f : m_fields)
        if (f.kind == Field::Kind::Number)
            return static_cast<QLineEdit *>(f.control);
    return nullptr;
}

QLineEdit *TfrmReportKind::edit(const QString &name) const
{
    // Number and Text fields both match, so a number parameter is also found here by its name.
    for (const Field &f : m_fields)
        if (f.kind != Field::Kind::Date && f.name == name)
            return static_cast<QLineEdit *>(f.control);
    return nullptr;
}

QDateEdit *TfrmReportKind::dateField(const QString &name) const
{
    for (const Field &f : m_fields)
        if (f.kind == Field::Kind::Date && f.name == name)
            return static_cast<QDateEdit *>(f.control);
    return nullptr;
}

void TfrmReportKind::collect(QStringList &names, QStringList &values, DocumentNumber &number) const
{
    names.clear();
    values.clear();
    // Each number field hands its trimmed text and the number so far to acceptedNumber; with two
    // number fields the second sees the first's result.
    number = m_proposed;
    for (const Field &f : m_fields) {
        names.append(f.name);
        switch (f.kind) {
        case Field::Kind::Number: {
            const QString text = static_cast<QLineEdit *>(f.control)->text().trimmed();
            values.append(text);
            number = acceptedNumber(text, number);
            break;
        }
        case Field::Kind::Date:
            // The text follows the current locale's short date format, so it differs between
            // systems.
            values.append(QLocale().toString(static_cast<QDateEdit *>(f.control)->date(), QLocale::ShortFormat));
            break;
        case Field::Kind::Text:
            // Text parameters keep what was typed, spaces included, unlike the trimmed number.
            values.append(static_cast<QLineEdit *>(f.control)->text());
            break;
        }
    }
}

void TfrmReportKind::accept()
{
    // Without a format nothing could be made: the dialog stays, with what was typed.
    if (chosenFormats().isEmpty()) {
        Messages::warning(QStringLiteral("Выберите формат отчета"));
        return;
    }
    m_choice.formats = chosenFormats();
    collect(m_choice.names, m_choice.values, m_choice.number);
    // A template without a number parameter leaves the kept number as it was.
    if (m_choice.number.source != DocumentNumber::Source::None) {
        numint = m_choice.number.numint;
        num = m_choice.number.num;
    }
    QDialog::accept();
}
