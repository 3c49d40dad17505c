/*
 * Manages the list of document templates: a list window whose commands add, rename and delete
 * template records, replace a template's stored definition with a file's contents, write that
 * definition to a file and open it in the designer. Adding and renaming both go through askNames,
 * which reuses one shared name dialog and loops until the typed name is free. Each command works
 * on the list's current record, read by currentTemplate without its definition. The definition is
 * fetched by key only when it is saved to a file or opened in the designer. After an add, rename
 * or delete the list is requeried, keeping the affected key current where one is known.
 */
#include "frmtemplatesfr.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "frmdesigner.h"
#include "frmuniversal.h"
#include "reportdata.h"
#include "reportmodel.h"
#include "services.h"
#include "storefailure.h"
#include "widgetutil.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Used as the maximum lengths of the dialog's line edits, so typed text never exceeds these column
// sizes.
constexpr int NameSize = 200; // orv_docparts.name and kind
constexpr int ExtSize = 20;   // orv_docparts.defaultext
} // namespace

// Builds a three-field form. The kind and extension combos are editable with NoInsert, so a typed
// value is accepted as text but is never added to the drop-down lists.
TfrmTemplatesFRAdd::TfrmTemplatesFRAdd(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Добавить"));
    editName = new QLineEdit(this);
    editName->setMaxLength(NameSize);
    editName->setObjectName(QStringLiteral("editName"));
    comboKind = new QComboBox(this);
    comboKind->setObjectName(QStringLiteral("comboKind"));
    comboKind->setEditable(true);
    comboKind->setInsertPolicy(QComboBox::NoInsert);
    comboKind->addItems(templateKinds());
    comboKind->lineEdit()->setMaxLength(NameSize);
    comboExt = new QComboBox(this);
    comboExt->setObjectName(QStringLiteral("comboExt"));
    comboExt->setEditable(true);
    comboExt->setInsertPolicy(QComboBox::NoInsert);
    comboExt->addItems(templateExtensions());
    comboExt->lineEdit()->setMaxLength(ExtSize);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Описание"), editName);
    form->addRow(QStringLiteral("Тип"), comboKind);
    form->addRow(QStringLiteral("Расширение по умолчанию"), comboExt);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    btnOk = addOkCancelButtons(this, layout).ok;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    setMinimumWidth(460);
}

TfrmTemplatesFRAdd *TfrmTemplatesFRAdd::shared()
{
    return sharedDialog<TfrmTemplatesFRAdd>();
}

// findText gives -1 for a value not in the list, which clears the current item and its text.
// setEditText then puts the text back, so values outside the list still show. For example, kind
// "Счет" is not in templateKinds(): the index becomes -1 and the edit text "Счет".
void TfrmTemplatesFRAdd::preset(const QString &name, const QString &kind, const QString &ext)
{
    editName->setText(name);
    comboKind->setCurrentIndex(comboKind->findText(kind));
    comboKind->setEditText(kind);
    comboExt->setCurrentIndex(comboExt->findText(ext));
    comboExt->setEditText(ext);
}

// Runs the dialog modally. Only on acceptance are the three typed values copied into t; its other
// fields, such as rec_no and store, pass through unchanged, so the caller's key survives the
// dialog.
std::optional<DocumentTemplate> TfrmTemplatesFRAdd::ask(DocumentTemplate t)
{
    if (exec() != Accepted)
        return std::nullopt;
    t.name = editName->text();
    // currentText of an editable combo is its edit text, so a kind or extension typed outside the
    // list is returned exactly as typed.
    t.kind = comboKind->currentText();
    t.defaultext = comboExt->currentText();
    return t;
}

void TfrmTemplatesFRAdd::accept()
{
    // An empty or one-character name shows the warning, puts focus back on the name and keeps the
    // dialog open; QDialog::accept is reached only past this check.
    if (editName->text().size() < 2) {
        Messages::warning(QStringLiteral("Описание шаблона должно быть не короче двух символов"));
        editName->setFocus();
        return;
    }
    QDialog::accept();
}

void TfrmTemplatesFRAdd::showEvent(QShowEvent *event)
{
    // The focus call is posted through a zero timer, so it runs after showing has finished instead
    // of during the show event.
    QDialog::showEvent(event);
    // The name to type; OK stays the default button.
    QTimer::singleShot(0, editName, [this] { editName->setFocus(); });
}

// Lays out the banner, grid and status bar, registers seven commands with the list controller and
// connects the grid's context menu, activation and current-row changes to them. Adding, renaming,
// deleting and loading need Right::Change; editing, saving and refreshing need Right::Open.
TfrmTemplatesFR::TfrmTemplatesFR(TfrmUniversal &universal, QWidget *parent)
    : ListWindow(universal, templateListSpec(), parent)
{
    setWindowTitle(title());
    auto *banner = new QLabel(QStringLiteral("Перед внесением изменений в шаблоны документов рекомендуется делать "
                                             "резервную копию шаблона"),
                              this);
    banner->setWordWrap(true);
    banner->setFrameShape(QFrame::StyledPanel);
    banner->setMargin(6);
    grid()->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(banner);
    layout->addWidget(grid(), 1);
    layout->addWidget(statusBar());
    statusRecords()->setFixedWidth(120);

    ListController *l = list();
    // True only when the current key is non-zero. It is passed to every command that acts on a
    // single template, and Add and Refresh get none.
    const auto current = [l] { return l->currentKey() != 0; };
    // Documents are made from the templates: only who may change everything changes them.
    actAdd = l->addCommand(this, {QStringLiteral("Добавить"), QKeySequence(QStringLiteral("Ctrl+N")), Right::Change, {},
                                  [this] { addTemplate(); }});
    actRename = l->addCommand(this, {QStringLiteral("Переименовать"), QKeySequence(QStringLiteral("Ctrl+R")), Right::Change,
                                     current, [this] { renameTemplate(); }});
    actDelete = l->addCommand(this, {QStringLiteral("Удалить запись"), {}, Right::Change, current, [this] { deleteTemplate(); }});
    actLoad = l->addCommand(this, {QStringLiteral("Загрузить ..."), QKeySequence(QStringLiteral("Ctrl+L")), Right::Change,
                                   current, [this] { loadFromFile(); }});
    actEdit = l->addCommand(this, {QStringLiteral("Редактировать содержимое"), {}, Right::Open, current,
                                   [this] { editTemplate(); }});
    actSave = l->addCommand(this, {QStringLiteral("Сохранить ..."), QKeySequence(QStringLiteral("Ctrl+S")), Right::Open,
                                   current, [this] { saveToFile(); }});
    actRefresh = l->addCommand(this, {QStringLiteral("Обновить"), {}, Right::Open, {}, [this] { refresh(); }});

    grid()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Commands are re-evaluated before the menu opens, so the enabled state of its actions
        // matches the current record.
        updateCommands();
        QMenu menu;
        menu.addActions({actAdd, actRename, actDelete});
        menu.addSeparator();
        menu.addActions({actLoad, actEdit, actSave});
        menu.addSeparator();
        menu.addAction(actRefresh);
        // Edit is made the default action, the same one that double click or Enter triggers.
        menu.setDefaultAction(actEdit);
        menu.exec(grid()->viewport()->mapToGlobal(pos));
    });
    // Double click or Enter.
    connect(grid(), &QTableView::activated, actEdit, &QAction::trigger);
    connect(grid()->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmTemplatesFR::updateCommands);
    // The statement is a callable, so it is built again on each query and follows the list's sort
    // order at that moment.
    l->setStatement([this] { return templateKeysQuery(list()->orderBy()); });
    connect(l, &ListController::listReady, this, &TfrmTemplatesFR::listReady);
    resize(1000, 480);
}

TfrmTemplatesFR::~TfrmTemplatesFR() = default;

// Builds a template from the current row's rec_no, kind, name and defaultext columns; store stays
// unset, so callers that need the definition read it by rec_no. Empty when no row is current.
std::optional<DocumentTemplate> TfrmTemplatesFR::currentTemplate() const
{
    const ListRecord r = list()->currentRecord();
    if (r.isEmpty())
        return std::nullopt;
    DocumentTemplate t;
    t.rec_no = r.value(QStringLiteral("rec_no")).toInt();
    t.kind = r.text(QStringLiteral("kind"));
    t.name = r.text(QStringLiteral("name"));
    t.defaultext = r.text(QStringLiteral("defaultext"));
    return t;
}

void TfrmTemplatesFR::refresh()
{
    requery();
}

// The shared dialog is preset once, before the loop. After a rejected name it still holds what was
// typed, so the user corrects that text rather than starting over. valueOr(false) lets the name
// through when the lookup itself fails.
bool TfrmTemplatesFR::askNames(const QString &caption, DocumentTemplate &t)
{
    TfrmTemplatesFRAdd *d = TfrmTemplatesFRAdd::shared();
    d->setWindowTitle(caption);
    d->preset(t.name, t.kind, t.defaultext);
    for (;;) {
        const std::optional<DocumentTemplate> typed = d->ask(t);
        if (!typed)
            return false;
        t = *typed;
        // Documents find their template by name: two templates of one name would be a trap.
        if (!templateNameTaken(m_universal, t.name, t.rec_no).valueOr(false))
            return true;
        Messages::warning(QStringLiteral("Шаблон «%1» уже есть. Выберите другое наименование.").arg(t.name));
    }
}

// A new template starts as kind "Документ" with PDF as its default format. It is stored with the
// definition from TData::seedTemplate, and its returned key becomes current after the requery.
void TfrmTemplatesFR::addTemplate()
{
    DocumentTemplate t;
    t.kind = QStringLiteral("Документ");
    t.defaultext = QStringLiteral("PDF");
    if (!askNames(QStringLiteral("Добавить"), t))
        return;
    t.store = TData::seedTemplate();
    const StoreResult<int> key = ::addTemplate(m_universal, t);
    // On failure the message is shown and the list is left as it was.
    if (showIfFailed(key, QStringLiteral("Не удалось добавить шаблон: ")))
        return;
    requery(*key);
}

void TfrmTemplatesFR::renameTemplate()
{
    // The old values are kept apart from the edited copy, because ::renameTemplate receives both.
    const std::optional<DocumentTemplate> before = currentTemplate();
    if (!before)
        return;
    DocumentTemplate after = *before;
    if (!askNames(QStringLiteral("Добавить"), after))
        return;
    showIfFailed(::renameTemplate(m_universal, *before, after), QStringLiteral("Не удалось сохранить шаблон: "));
    requery(before->rec_no);
}

// Nothing happens without a current row or the user's confirmation. The list is requeried without
// a key, since the deleted row can no longer be current.
void TfrmTemplatesFR::deleteTemplate()
{
    const std::optional<DocumentTemplate> t = currentTemplate();
    if (!t || !Messages::confirm({.text = QStringLiteral("Удалить шаблон «%1»?").arg(t->name),
                                  .caption = QStringLiteral("Удаление шаблона")}))
        return;
    showIfFailed(::deleteTemplate(m_universal, t->rec_no), QStringLiteral("Не удалось удалить шаблон: "));
    requery();
}

// A file's contents become the current template's definition only when the file opens and parses
// as a report.
void TfrmTemplatesFR::loadFromFile()
{
    const std::optional<DocumentTemplate> t = currentTemplate();
    if (!t)
        return;
    const QString path = FileDialogs::openFileName(QStringLiteral("Загрузить шаблон"), {}, fileFilter());
    // A path that no longer exists by the time the dialog returns is dropped without a message.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Messages::error(QStringLiteral("Не удалось прочитать файл ") + path + QStringLiteral(": ") + file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    // A file that is no report definition would leave the template unusable.
    QString error;
    if (!Report::fromXml(bytes, &error)) {
        Messages::error(QStringLiteral("Файл не является шаблоном отчета: ") + path + QStringLiteral("\n") + error);
        return;
    }
    // Stored as read, byte for byte: a later save writes back the same file.
    showIfFailed(setTemplateStore(m_universal, t->rec_no, bytes), QStringLiteral("Не удалось сохранить шаблон: "));
}

void TfrmTemplatesFR::saveToFile()
{
    const std::optional<DocumentTemplate> current = currentTemplate();
    if (!current)
        return;
    QString suggested = current->name;
    // Slashes and backslashes become underscores so the suggested name does not point into a
    // folder. For example, "Акт 1/2" suggests "Акт 1_2.fr3".
    suggested.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    QString path = FileDialogs::saveFileName(QStringLiteral("Сохранить шаблон"), suggested + QStringLiteral(".fr3"),
                                             fileFilter());
    if (path.isEmpty())
        return;
    // .fr3 is added only when the chosen name has no suffix at all; "x.txt" is kept as is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".fr3");
    // The definition is read fresh by key, because the list record carries none.
    const StoreResult<DocumentTemplate> t = templateByKey(m_universal, current->rec_no);
    if (!t) {
        Messages::error(QStringLiteral("Шаблон не прочитан: ") + t.errorText());
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, a short write or a failed commit leaves any earlier file in place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(t->store) != t->store.size() || !out.commit())
        Messages::error(QStringLiteral("Не удалось записать файл ") + path + QStringLiteral(": ") + out.errorString());
}

// An open designer is found through an object name built from rec_no, before anything is read from
// the store. Returns null when there is no current row or the definition cannot be read or opened.
TfrmDesigner *TfrmTemplatesFR::editTemplate()
{
    const std::optional<DocumentTemplate> current = currentTemplate();
    if (!current)
        return nullptr;
    // One designer per template: a second would overwrite the first one's saves.
    const QString objectName = QStringLiteral("designer_%1").arg(current->rec_no);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *open = qobject_cast<TfrmDesigner *>(w); open && open->objectName() == objectName) {
            open->showNormal();
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    const StoreResult<DocumentTemplate> t = templateByKey(m_universal, current->rec_no);
    if (!t) {
        Messages::error(QStringLiteral("Шаблон не прочитан: ") + t.errorText());
        // The record may have gone since the list was loaded, so the list is requeried to show
        // what is stored.
        requery();
        return nullptr;
    }
    QString error;
    // A window of its own that keeps the program running until it is closed, so that closing the
    // main window cannot drop unsaved changes without the designer asking.
    auto *designer = new TfrmDesigner;
    // The designer has no parent and frees itself on close, so nothing else owns it.
    designer->setAttribute(Qt::WA_DeleteOnClose);
    designer->setObjectName(objectName);
    if (!designer->open(t->store, t->name, &error)) {
        // An unreadable definition deletes the window before it is ever shown.
        delete designer;
        Messages::error(QStringLiteral("Шаблон не читается: ") + error);
        return nullptr;
    }
    // The handlers capture the database by reference and the key by value, not this. They keep
    // working after this list window is gone, which means TfrmUniversal must outlive every
    // designer opened here.
    TfrmUniversal &db = m_universal;
    const int key = t->rec_no;
    designer->setSaveHandler([&db, key](const QByteArray &definition, QString *why) {
        // Anyone may look at a template in the designer; storing it is a change of it.
        if (!allowed(Right::Change)) {
            *why = QStringLiteral("шаблоны документов изменяет администратор");
            return false;
        }
        *why = setTemplateStore(db, key, definition).errorText();
        return why->isEmpty();
    });
    // "Сохранить как..." writes the definition as stored, not the changes not yet saved.
    designer->setStoredReader([&db, key](QString *why) -> std::optional<QByteArray> {
        const StoreResult<DocumentTemplate> stored = templateByKey(db, key);
        if (!stored) {
            *why = stored.errorText();
            return std::nullopt;
        }
        return stored->store;
    });
    designer->show();
    return designer;
}
