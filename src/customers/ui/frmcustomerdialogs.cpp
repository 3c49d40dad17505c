/*
 * Holds the shared helpers and dialogs of the customer commands. CustomerForm lays out the
 * customer fields and moves them in and out as CustomerFields; TfrmCustomerAdd2 uses it for a new
 * customer, and TfrmCustomerAdd uses it for the card with its date, loaded from the row on show
 * and written back on OK. TfrmCustomerMove picks a group from a tree and TfrmOwnerSelect a user
 * name. The dialogs given a TfrmUniversal in shared() keep it in m_db and check it before each
 * store call. Lists are refilled each time a dialog runs, while the text already typed is kept.
 */
#include "frmcustomerdialogs.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "frmuniversal.h"
#include "services.h"
#include "storefailure.h"
#include "towns.h"
#include "uicustomertree.h"
#include "widgetutil.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

void focusWhenShown(QWidget *widget)
{
    // A zero-delay single shot runs after the pending events, once the dialog is shown; with the
    // widget as context, the call is dropped if the widget is destroyed first.
    QTimer::singleShot(0, widget, [widget] { widget->setFocus(); });
}

bool confirmRecordDelete()
{
    // OK is the default button, so Enter confirms the delete.
    return Messages::confirm({.text = QStringLiteral("Удалить запись?"),
                              .caption = QStringLiteral("Удаление"),
                              .yesText = QStringLiteral("OK"),
                              .noText = QStringLiteral("Отмена"),
                              .yesIsDefault = true});
}

void showWriteFailure(const StoreError &error)
{
    // Errors whose messageOf text is empty pass without a message.
    if (!messageOf(error).isEmpty())
        showStoreError(error);
}

CustomerForm::CustomerForm(const QString &caption, bool card, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    const auto line = [this](int length) {
        auto *e = new QLineEdit(this);
        e->setMaxLength(length);
        return e;
    };
    // Combos start with no current item, so their edit text is empty until set.
    const auto combo = [this](const QStringList &items, int length) {
        QComboBox *c = editableCombo(this, items, 260);
        c->lineEdit()->setMaxLength(length);
        c->setMaxVisibleItems(20);
        c->setCurrentIndex(-1);
        return c;
    };
    name = line(CustomerColumns::name);
    name->setMinimumWidth(360);
    Kind = combo({}, CustomerColumns::kind);
    // Town and region suggest from townList and regionList but take any typed text.
    address_town = combo(townList(), CustomerColumns::town);
    address_oblast = combo(regionList(), CustomerColumns::oblast);
    address_line_2 = line(CustomerColumns::address);
    phone_1 = line(CustomerColumns::phone);
    web = line(CustomerColumns::web);
    email = line(CustomerColumns::email);
    Comment = new QPlainTextEdit(this);
    name->setObjectName(QStringLiteral("name"));
    Kind->setObjectName(QStringLiteral("Kind"));
    address_town->setObjectName(QStringLiteral("address_town"));
    address_oblast->setObjectName(QStringLiteral("address_oblast"));
    address_line_2->setObjectName(QStringLiteral("address_line_2"));
    phone_1->setObjectName(QStringLiteral("phone_1"));
    web->setObjectName(QStringLiteral("web"));
    email->setObjectName(QStringLiteral("email"));
    Comment->setObjectName(QStringLiteral("Comment"));
    Comment->setTabChangesFocus(true);
    limitMemo(Comment, CustomerColumns::text, MemoLimit::Utf8Bytes);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование"), name);
    form->addRow(QStringLiteral("Тип компании"), Kind);
    form->addRow(QStringLiteral("Город"), address_town);
    form->addRow(QStringLiteral("Область"), address_oblast);
    form->addRow(QStringLiteral("Адрес фактический"), address_line_2);
    form->addRow(QStringLiteral("Телефон / Факс"), phone_1);
    form->addRow(QStringLiteral("Web"), web);
    form->addRow(QStringLiteral("EMail"), email);
    // Only the card has the date; m_date stays null in the new-customer form, and ClearData checks
    // for that.
    if (card) {
        m_date = new QDateEdit(this);
        m_date->setCalendarPopup(true);
        m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // The day stored for an empty value shows as empty.
        m_date->setMinimumDate(emptyCardDate());
        // QDateEdit shows the special text at its minimum date, so the single space makes
        // emptyCardDate look empty.
        m_date->setSpecialValueText(QStringLiteral(" "));
        form->addRow(QStringLiteral("Живизна"), m_date);
    }
    form->addRow(QStringLiteral("Примечания"), Comment);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    const DialogButtons buttons = addOkCancelButtons(this, layout);
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    resize(560, 480);
}

CustomerFields CustomerForm::fields() const
{
    // Brace order must follow CustomerFields' member order: name, kind, e-mail, phone, address,
    // comment, web, town, region.
    return {name->text(),    Kind->currentText(),         email->text(),
            phone_1->text(), address_line_2->text(),      memoText(Comment),
            web->text(),     address_town->currentText(), address_oblast->currentText()};
}

void CustomerForm::setFields(const CustomerFields &f)
{
    name->setText(f.name);
    // setEditText keeps the text even when it is not one of the combo's entries.
    Kind->setEditText(f.kind);
    email->setText(f.email);
    phone_1->setText(f.phone_1);
    address_line_2->setText(f.address_line_2);
    setMemoText(Comment, f.comment);
    web->setText(f.web);
    address_town->setEditText(f.address_town);
    address_oblast->setEditText(f.address_oblast);
}

void CustomerForm::ClearData()
{
    setFields({});
    if (m_date)
        m_date->setDate(emptyCardDate());
}

void CustomerForm::setKinds(const QStringList &kinds)
{
    // Clearing the combo would lose the text, so it is saved first and written back after the new
    // entries.
    const QString typed = Kind->currentText();
    Kind->clear();
    Kind->addItems(kinds);
    // Index -1 keeps the first new entry from replacing the text.
    Kind->setCurrentIndex(-1);
    Kind->setEditText(typed);
}

void CustomerForm::focusName()
{
    focusWhenShown(name);
}

TfrmCustomerAdd2::TfrmCustomerAdd2(QWidget *parent) : CustomerForm(QStringLiteral("Заказчики"), false, parent)
{
    // The kind suggestions are the fixed list, not the kinds table.
    setKinds(fixedKinds());
}

TfrmCustomerAdd2 *TfrmCustomerAdd2::shared()
{
    return sharedDialog<TfrmCustomerAdd2>();
}

QStringList TfrmCustomerAdd2::fixedKinds()
{
    return {QStringLiteral("ЛПУ"),     QStringLiteral("ЧМЦ"),        QStringLiteral("Фирмы"),
            QStringLiteral("Частные"), QStringLiteral("Поставщики"), QStringLiteral("Рабочие")};
}

void TfrmCustomerAdd2::prepare(const TownRegion &townRegion)
{
    CustomerFields f;
    f.address_town = townRegion.town;
    f.address_oblast = townRegion.oblast;
    // Every other field is default-empty, so the town and region are all that remain from prepare.
    setFields(f);
}

void TfrmCustomerAdd2::showEvent(QShowEvent *event)
{
    CustomerForm::showEvent(event);
    focusName();
}

TfrmCustomerAdd::TfrmCustomerAdd(QWidget *parent) : CustomerForm(QStringLiteral("Заказчик"), true, parent)
{
    // m_date exists here because this form is built as a card.
    updateproject = m_date;
    updateproject->setObjectName(QStringLiteral("updateproject"));
    setKinds(TfrmCustomerAdd2::fixedKinds());
}

TfrmCustomerAdd *TfrmCustomerAdd::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmCustomerAdd>();
    d->m_db = &db;
    return d;
}

bool TfrmCustomerAdd::LoadCard()
{
    ClearData();
    m_loaded.clear();
    // Without a database the read counts as failed with an empty message.
    const StoreResult<QVariantMap> row =
        m_db ? customerRow(*m_db, common_rec_no) : StoreResult<QVariantMap>(StoreError::failed(QString()));
    // On a failed read the fields stay cleared and m_loaded empty, so a later SaveCard returns a
    // conflict instead of writing.
    if (!row)
        return false;
    m_loaded = *row;
    setFields(customerFieldsFrom(*row));
    const QVariant d = row->value(QStringLiteral("updateproject"));
    // A null or invalid stored date shows as emptyCardDate, which displays as empty.
    updateproject->setDate(d.isNull() || !d.toDate().isValid() ? emptyCardDate() : d.toDate());
    return true;
}

StoreResult<> TfrmCustomerAdd::SaveCard()
{
    // An empty m_loaded means the card was never loaded; this is reported as a conflict so accept
    // shows it.
    if (!m_db || m_loaded.isEmpty())
        return StoreError::conflict();
    // The row as loaded goes with the new fields and the date to saveCustomerCard.
    return saveCustomerCard(*m_db, common_rec_no, m_loaded, fields(), updateproject->date());
}

QString TfrmCustomerAdd::renameQuestion() const
{
    const QString before = m_loaded.value(QStringLiteral("name")).toString();
    // No question when the name is unchanged or no database is set.
    if (!m_db || fields().name == before)
        return {};
    // Projects are counted by the old name, e.g. three give a question naming 3, none gives none.
    const int projects = projectCount(*m_db, before);
    if (projects <= 0)
        return {};
    return QStringLiteral(
               "Проекты заказчика (%1) связаны с ним по наименованию «%2». После переименования они "
               "перестанут относиться к заказчику. Сохранить новое наименование?")
        .arg(QString::number(projects), before);
}

void TfrmCustomerAdd::accept()
{
    // OK with an empty name is ignored and the card stays open.
    if (fields().name.isEmpty())
        return;
    const QString question = renameQuestion();
    if (!question.isEmpty() && !Messages::confirm({.text = question,
                                                   .caption = windowTitle(),
                                                   .yesText = QStringLiteral("Да"),
                                                   .noText = QStringLiteral("Нет")}))
        return;
    const StoreResult<> w = SaveCard();
    if (w.status() == StoreStatus::Conflict)
        showStoreError(w.error());
    // Any other failure closes the card as well; the list shows what is stored.
    QDialog::accept();
}

void TfrmCustomerAdd::showEvent(QShowEvent *event)
{
    CustomerForm::showEvent(event);
    if (!m_db) {
        // Without a database the card closes itself; reject is queued so it runs after showEvent
        // has returned.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    if (!connectedOrClose(*m_db, this))
        return;
    // LoadCard's result is not checked; on failure the card shows empty fields.
    LoadCard();
    focusName();
}

TfrmCustomerMove::TfrmCustomerMove(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Выберите категорию"));
    tree = new CustomerTreeView(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tree, 1);
    btnOk = addOkCancelButtons(this, layout).ok;
    tree->setObjectName(QStringLiteral("tree"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // A double-click accepts the clicked group straight away.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, &TfrmCustomerMove::accept);
    resize(360, 480);
}

TfrmCustomerMove *TfrmCustomerMove::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmCustomerMove>();
    d->m_db = &db;
    return d;
}

int TfrmCustomerMove::exec()
{
    // Reset on each run, so a cancelled or unconnected run leaves group() at -1.
    dir = -1;
    if (!m_db || !connectedOrSay(*m_db))
        return QDialog::Rejected;
    const StoreResult<QList<CustomerGroup>> groups = readCustomerGroups(*m_db, true);
    // A failed read gives an empty tree; the dialog still opens.
    tree->setGroups(groups.valueOr({}));
    // Without a choice, OK takes the group read first: the lowest number.
    if (groups && !groups->isEmpty())
        tree->selectRecNo(groups->first().rec_no);
    // The tree to choose in; OK stays the default button, so Enter takes the group shown.
    focusWhenShown(tree);
    return QDialog::exec();
}

void TfrmCustomerMove::accept()
{
    // A current group of 0 or less leaves dir at -1 while the dialog still closes as accepted, so
    // group() can be -1 after OK.
    if (tree->currentRecNo() > 0)
        dir = tree->currentRecNo();
    QDialog::accept();
}

TfrmOwnerSelect::TfrmOwnerSelect(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Пользователь"));
    _OwnerFilter = editableCombo(this, {}, 240);
    _OwnerFilter->lineEdit()->setMaxLength(CustomerColumns::owner);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Ответственный:"), _OwnerFilter);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    btnOk = addOkCancelButtons(this, layout).ok;
    _OwnerFilter->setObjectName(QStringLiteral("_OwnerFilter"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
}

void TfrmOwnerSelect::setOwner(const QString &owner)
{
    _OwnerFilter->setEditText(owner);
}

QString TfrmOwnerSelect::owner() const
{
    return _OwnerFilter->currentText();
}

TfrmOwnerSelect *TfrmOwnerSelect::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmOwnerSelect>();
    d->m_db = &db;
    return d;
}

int TfrmOwnerSelect::exec()
{
    // The text from setOwner is saved before the list is cleared, then restored as typed text.
    const QString preset = _OwnerFilter->currentText();
    _OwnerFilter->clear();
    // Without a database, or on a failed read, the list has no entries.
    if (m_db)
        _OwnerFilter->addItems(userNames(*m_db).valueOr({}));
    _OwnerFilter->setCurrentIndex(-1);
    _OwnerFilter->setEditText(preset);
    focusWhenShown(_OwnerFilter);
    return QDialog::exec();
}
