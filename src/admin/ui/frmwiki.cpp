/*
 * Shows the knowledge base as a tree of articles beside a rich text editor holding the selected
 * article's text. m_article names the article whose text the editor holds, 0 when none; a modified
 * text is stored as RTF before another article is shown, before adding one, on closing and in the
 * destructor. reload reads the whole tree, and m_open records that a read succeeded; until then
 * showEvent and childActivated try again on each call. The commands need m_open, and editing and
 * deleting also a current article.
 */
#include "frmwiki.h"

#include "failuretext.h"
#include "frmcategorydialogs.h"
#include "frmuniversal.h"
#include "rights.h"
#include "rtfdocument.h"
#include "rtfreader.h"
#include "services.h"
#include "storefailure.h"
#include "uicategorytree.h"
#include "uirichedit.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

constexpr int NameLength = 200; // orv_wiki.name

// The name dialogs serve other windows too: the article's limit holds only while we use them.
QString askName(QDialog *dialog, QLineEdit *edit)
{
    // Blanks or a cancel give an empty name, which every caller takes as nothing to do.
    const int before = edit->maxLength();
    edit->setMaxLength(NameLength);
    const bool ok = dialog->exec() == QDialog::Accepted;
    const QString name = edit->text().trimmed();
    edit->setMaxLength(before);
    return ok ? name : QString();
}

} // namespace

TfrmWiki::TfrmWiki(TfrmUniversal &universal, QWidget *parent) : QWidget(parent), m_universal(universal)
{
    CatalogTree = new CategoryTreeView(this);
    DBRichEdit1 = new RichTextEditor(this);
    CatalogTree->setObjectName(QStringLiteral("CatalogTree"));
    DBRichEdit1->setObjectName(QStringLiteral("DBRichEdit1"));
    // Text without a font of its own shows in Arial 10.
    DBRichEdit1->document()->setDefaultFont(QFont(QStringLiteral("Arial"), 10));
    // Read-only until an article's text is shown.
    DBRichEdit1->setReadOnly(true);
    statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    statusText = new QLabel(this);
    statusText->setTextFormat(Qt::PlainText);
    statusBar->addWidget(statusText, 1);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(CatalogTree);
    splitter->addWidget(DBRichEdit1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 700});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(statusBar);

    // Adding needs only a tree that was read; renaming and deleting need a selected article.
    const auto change = [this] { return m_open; };
    const auto current = [this] { return m_open && CatalogTree->currentRecNo() > 0; };
    actTreeAdd = m_commands.add(this, {QStringLiteral("Добавить"), {}, Right::Change, change, [this] { addArticle(false); }});
    actTreeAdd2 = m_commands.add(this, {QStringLiteral("Добавить вложенную"), {}, Right::Change, change,
                                        [this] { addArticle(true); }});
    actTreeEdit = m_commands.add(this, {QStringLiteral("Редактировать"), {}, Right::Change, current,
                                        [this] { renameArticle(); }});
    actTreeDelete = m_commands.add(this, {QStringLiteral("Удалить"), {}, Right::Change, current,
                                          [this] { deleteArticle(); }});
    CatalogTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(CatalogTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // Updated before the menu opens, so its entries match the current selection.
        updateCommands();
        QMenu menu;
        placeCommands(&menu, {actTreeAdd, actTreeAdd2, nullptr, actTreeEdit, nullptr, actTreeDelete});
        menu.exec(CatalogTree->viewport()->mapToGlobal(pos));
    });
    connect(CatalogTree, &CategoryTreeView::currentCategoryChanged, this, &TfrmWiki::articleChosen);
    resize(1000, 600);
    updateCommands();
}

TfrmWiki::~TfrmWiki()
{
    // Closing the program does not close its windows first: the text still goes where it belongs.
    if (m_article && DBRichEdit1->document()->isModified()) {
        // No window is left to report to, so a failure goes only to the log.
        const StoreResult<> w = storeWikiText(m_universal, m_article,
                                              QString::fromLatin1(documentToRtf(*DBRichEdit1->document())));
        if (!w.ok())
            qWarning("knowledge base: the text of article %d was not stored: %s", m_article, qPrintable(w.errorText()));
    }
}

void TfrmWiki::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the first successful read, showing again does not reload.
    if (!m_open)
        reload();
}

void TfrmWiki::childActivated()
{
    if (!m_open)
        reload();
}

void TfrmWiki::updateCommands()
{
    m_commands.update();
}

void TfrmWiki::reload(int select)
{
    // Without the server the tree stays as it is (empty at first) and the next activation tries
    // again; the status line says why.
    if (!m_universal.DBConnected()) {
        statusText->setText(QStringLiteral("Ошибка: ") + connectionFailureText(m_universal));
        return;
    }
    const StoreResult<QList<WikiNode>> nodes = readWikiTree(m_universal);
    if (!nodes) {
        statusText->setText(QStringLiteral("Ошибка: ") + nodes.errorText());
        return;
    }
    m_open = true;
    m_nodes = *nodes;
    QList<Category> tree;
    // Each node becomes a category with its record number, name and parent.
    for (const WikiNode &n : std::as_const(m_nodes))
        tree.append({n.rec_no, n.name, n.parent});
    CatalogTree->setCategories(tree);
    // If the requested record is not found or none is asked for, the current record is 0 and the
    // first one is selected.
    if (select > 0)
        CatalogTree->selectRecNo(select);
    if (CatalogTree->currentRecNo() == 0)
        CatalogTree->selectFirst();
    statusText->setText(QStringLiteral("Статей: %1").arg(m_nodes.size()));
    // The current record is shown unless it is already the one in the editor.
    articleChosen(CatalogTree->currentRecNo());
    updateCommands();
}

void TfrmWiki::articleChosen(int recNo)
{
    // Selecting m_article again after a failed store lands here and stops, so no loop follows.
    if (recNo == m_article)
        return;
    if (!storeText()) {
        // The text that could not be stored stays in the editor, with its article selected.
        CatalogTree->selectRecNo(m_article);
        return;
    }
    showArticle(recNo);
    updateCommands();
}

void TfrmWiki::showArticle(int recNo)
{
    QTextDocument *doc = DBRichEdit1->document();
    // Zeroed first, so a failed read leaves no article bound to the editor.
    m_article = 0;
    const StoreResult<QString> text = recNo > 0 ? wikiText(m_universal, recNo) : StoreResult<QString>(QString());
    if (recNo <= 0 || !text) {
        doc->clear();
        doc->setModified(false);
        DBRichEdit1->setReadOnly(true);
        if (recNo > 0)
            statusText->setText(QStringLiteral("Ошибка: ") + text.errorText());
        return;
    }
    readRtf(*text, doc);
    // Undo cannot bring back the previous article's text, and loading is not counted as an edit.
    doc->clearUndoRedoStacks();
    doc->setModified(false);
    m_article = recNo;
    DBRichEdit1->setReadOnly(false);
    DBRichEdit1->moveCursor(QTextCursor::Start);
}

bool TfrmWiki::storeText()
{
    QTextDocument *doc = DBRichEdit1->document();
    // No article, or nothing changed: nothing to store, which counts as success.
    if (!m_article || !doc->isModified())
        return true;
    const StoreResult<> w = storeWikiText(m_universal, m_article, QString::fromLatin1(documentToRtf(*doc)));
    // An article deleted on another workstation leaves nothing to store into.
    if (showIfFailed(w, QStringLiteral("Не удалось сохранить статью: ")) && w.status() != StoreStatus::Conflict)
        return false;
    doc->setModified(false);
    return true;
}

void TfrmWiki::addArticle(bool nested)
{
    const int current = CatalogTree->currentRecNo();
    // Current 5 with parent 2: nested adds under 5, otherwise beside it under 2.
    const int parent = nested ? current : CatalogTree->currentParent();
    TfrmTemplateAdd *d = TfrmTemplateAdd::shared();
    const QString name = askName(d, d->nameEdit());
    // The name is asked first; a text that fails to store stops the add.
    if (name.isEmpty() || !storeText())
        return;
    const StoreResult<int> recNo = addWikiArticle(m_universal, name, parent);
    if (showIfFailed(recNo, QStringLiteral("Не удалось добавить статью: ")))
        return;
    // Rereads the tree and selects the new article.
    reload(*recNo);
}

void TfrmWiki::renameArticle()
{
    const int recNo = CatalogTree->currentRecNo();
    if (!recNo)
        return;
    TfrmEffectEdit *d = TfrmEffectEdit::shared();
    // Starts from the current name.
    d->nameEdit()->setText(CatalogTree->currentName());
    const QString name = askName(d, d->nameEdit());
    if (name.isEmpty())
        return;
    // A failed rename is shown, and the tree is reread either way.
    showIfFailed(renameWikiArticle(m_universal, recNo, name), QStringLiteral("Не удалось переименовать статью: "));
    reload(recNo);
}

void TfrmWiki::deleteArticle()
{
    const int recNo = CatalogTree->currentRecNo();
    if (!recNo || TfrmEffectDelete::shared()->exec() != QDialog::Accepted)
        return;
    // Found before deleting, while m_nodes still holds the subtree.
    const int next = wikiSelectionAfterDelete(m_nodes, recNo);
    if (showIfFailed(deleteWikiSubtree(m_universal, recNo), QStringLiteral("Не удалось удалить статью: ")))
        return;
    // The text of a deleted article goes with it.
    if (m_article == recNo || wikiSubtree(m_nodes, recNo).contains(m_article)) {
        // With m_article at 0, reload shows the next article without storing into the deleted one.
        DBRichEdit1->document()->setModified(false);
        m_article = 0;
    }
    reload(next);
}

void TfrmWiki::closeEvent(QCloseEvent *event)
{
    // A stored text closes at once; an unstored one closes only if the user agrees.
    if (!storeText() && !Messages::confirm({.text = QStringLiteral("Текст статьи не сохранен. Закрыть окно?"),
                                            .caption = title(),
                                            .yesText = QStringLiteral("Закрыть"),
                                            .noText = QStringLiteral("Отмена")})) {
        event->ignore();
        return;
    }
    // What could not be stored is dropped, so the destructor does not try again.
    DBRichEdit1->document()->setModified(false);
    QWidget::closeEvent(event);
}
