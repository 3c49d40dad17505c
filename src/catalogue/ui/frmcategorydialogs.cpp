/*
 * Small dialogs used around categories: name prompts for add and edit, a delete confirmation, a
 * template-field editor, a destination picker for copying a structure, and a category picker. Each
 * one is obtained through a static shared() that delegates to sharedDialog. The two tree dialogs
 * also receive the database connection in shared(), and their showEvent reloads the tree from it
 * each time they appear. Callers read the results from members such as dst_id and template_no
 * after accept.
 */
#include "frmcategorydialogs.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "frmuniversal.h"
#include "services.h"
#include "uicategorytree.h"
#include "widgetutil.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Defers focus to the next event-loop pass so it lands after the dialog has finished showing.
// Because the timer is tied to w, the call is dropped if w is destroyed first.
void focusLater(QWidget *w)
{
    QTimer::singleShot(0, w, [w] { w->setFocus(); });
}

} // namespace

TfrmTemplateAdd::TfrmTemplateAdd(QWidget *parent)
    : NamePrompt(QStringLiteral("Добавить"), parent)
{
}

TfrmTemplateAdd *TfrmTemplateAdd::shared()
{
    return sharedDialog<TfrmTemplateAdd>();
}

TfrmEffectEdit::TfrmEffectEdit(QWidget *parent)
    : NamePrompt(QStringLiteral("Изменить"), parent)
{
}

TfrmEffectEdit *TfrmEffectEdit::shared()
{
    return sharedDialog<TfrmEffectEdit>();
}

TfrmEffectDelete::TfrmEffectDelete(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Удалить"));
    lblText = new QLabel(QStringLiteral("Удалить?"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblText);
    const DialogButtons buttons = addOkCancelButtons(this, layout);
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    lblText->setObjectName(QStringLiteral("lblText"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
}

TfrmEffectDelete *TfrmEffectDelete::shared()
{
    return sharedDialog<TfrmEffectDelete>();
}

TfrmDefFieldsAdd::TfrmDefFieldsAdd(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Параметры"));
    editName = new QLineEdit(this);
    editName->setMaxLength(100);
    editName->setMinimumWidth(320);
    editDescription = new QLineEdit(this);
    editDescription->setMaxLength(200);
    groupValues = new QGroupBox(QStringLiteral("Перечень значений (указывать построчно)"), this);
    memoValues = new QPlainTextEdit(groupValues);
    memoValues->setTabChangesFocus(true);
    editDefault = new QLineEdit(groupValues);
    editDefault->setMaxLength(100);
    auto *groupForm = new QFormLayout(groupValues);
    groupForm->addRow(memoValues);
    groupForm->addRow(QStringLiteral("По умолчанию"), editDefault);
    editName->setObjectName(QStringLiteral("editName"));
    editDescription->setObjectName(QStringLiteral("editDescription"));
    groupValues->setObjectName(QStringLiteral("groupValues"));
    memoValues->setObjectName(QStringLiteral("memoValues"));
    editDefault->setObjectName(QStringLiteral("editDefault"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Наименование"), editName);
    form->addRow(QStringLiteral("Описание"), editDescription);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(groupValues, 1);
    btnOk = addOkCancelButtons(this, layout).ok;
    btnOk->setObjectName(QStringLiteral("btnOk"));
}

TfrmDefFieldsAdd *TfrmDefFieldsAdd::shared()
{
    return sharedDialog<TfrmDefFieldsAdd>();
}

// Empties all four fields, so input() afterwards returns empty strings.
void TfrmDefFieldsAdd::clear()
{
    editName->clear();
    editDescription->clear();
    memoValues->clear();
    editDefault->clear();
}

void TfrmDefFieldsAdd::setInput(const TemplateFieldInput &in)
{
    editName->setText(in.name);
    editDescription->setText(in.description);
    setMemoText(memoValues, in.defaultvalues);
    editDefault->setText(in.defaultvalue);
}

TemplateFieldInput TfrmDefFieldsAdd::input() const
{
    // Returns name, description, the values memo as text, and the default, in the same order
    // setInput reads them.
    return {editName->text(), editDescription->text(), memoText(memoValues), editDefault->text()};
}

void TfrmDefFieldsAdd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    focusLater(editName);
}

TfrmTemplateCopy::TfrmTemplateCopy(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Скопировать структуру"));
    lblHint = new QLabel(QStringLiteral("Укажите папку назначения"), this);
    tree = new CategoryTreeView(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblHint);
    layout->addWidget(tree, 1);
    btnOk = addOkCancelButtons(this, layout).ok;
    lblHint->setObjectName(QStringLiteral("lblHint"));
    tree->setObjectName(QStringLiteral("tree"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    resize(360, 420);
}

// Stores the connection on every call, replacing any from an earlier one, so showEvent reads from
// the latest caller's db.
TfrmTemplateCopy *TfrmTemplateCopy::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmTemplateCopy>();
    d->m_db = &db;
    return d;
}

void TfrmTemplateCopy::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Without a connection a failure result is built by hand, so that case takes the same error
    // path as a failed read.
    const StoreResult<QList<Category>> categories =
        m_db ? readCategories(*m_db, true) : StoreResult<QList<Category>>(StoreError::failed(QString()));
    if (!categories) {
        Messages::error(QStringLiteral("Ошибка frmTemplateCopy"));
        // The reject is queued rather than called inside showEvent, so the dialog finishes showing
        // before it closes.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    tree->setCategories(*categories);
    tree->selectFirst();
    focusLater(tree);
}

void TfrmTemplateCopy::hideEvent(QHideEvent *event)
{
    // The tree is emptied on hide and refilled on every show, so each opening reflects the current
    // categories.
    tree->clearCategories();
    QDialog::hideEvent(event);
}

// The dialog stays open when nothing is selected (rec_no <= 0) or when the destination lies inside
// src_id's subtree. The caller must set src_id before the dialog is shown.
void TfrmTemplateCopy::accept()
{
    const int dst = tree->currentRecNo();
    if (dst <= 0)
        return;
    if (isInSubtree(tree->categories(), dst, src_id)) {
        Messages::warning(QStringLiteral("Нельзя скопировать структуру в саму себя"));
        return;
    }
    dst_id = dst;
    QDialog::accept();
}

TfrmSelectKindHardware::TfrmSelectKindHardware(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Выберите тип оборудования"));
    tree = new CategoryTreeView(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tree, 1);
    btnOk = addOkCancelButtons(this, layout).ok;
    // A double click in the tree acts like pressing OK, going through accept().
    connect(tree, &QAbstractItemView::doubleClicked, btnOk, &QPushButton::click);
    tree->setObjectName(QStringLiteral("tree"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    resize(360, 420);
}

TfrmSelectKindHardware *TfrmSelectKindHardware::shared(TfrmUniversal &db)
{
    auto *d = sharedDialog<TfrmSelectKindHardware>();
    d->m_db = &db;
    return d;
}

void TfrmSelectKindHardware::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_db)
        tree->setCategories(readCategories(*m_db, false).valueOr({}));
    // The last accepted template is reselected if it is still in the tree; otherwise the first row
    // is selected.
    if (template_no <= 0 || !tree->selectRecNo(template_no))
        tree->selectFirst();
    // The tree to choose in; OK stays the default button.
    focusLater(tree);
}

void TfrmSelectKindHardware::accept()
{
    const int chosen = tree->currentRecNo();
    if (chosen <= 0)
        return;
    template_no = chosen;
    template_name = tree->currentName();
    // Without a connection, template_list falls back to the chosen number alone.
    template_list = m_db ? ::templateList(*m_db, chosen) : QString::number(chosen);
    QDialog::accept();
}
