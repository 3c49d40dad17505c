#pragma once

#include "childhost.h"
#include "commandset.h"
#include "wikistore.h"

#include <QWidget>

class CategoryTreeView;
class QLabel;
class QStatusBar;
class RichTextEditor;
class TfrmUniversal;

// "База знаний": a tree of articles with formatted texts, shared by all users. The text of the
// selected article is edited in place and stored as RTF when another article is selected or the
// window closes; adding, renaming and deleting articles needs a level above 1.
class TfrmWiki final : public QWidget, public ChildWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmWiki)

public:
    explicit TfrmWiki(TfrmUniversal &universal, QWidget *parent = nullptr);
    ~TfrmWiki() override;

    static QString title() { return QStringLiteral("База знаний"); }

    QAction *actTreeAdd = nullptr, *actTreeAdd2 = nullptr, *actTreeEdit = nullptr, *actTreeDelete = nullptr;

    bool isOpen() const { return m_open; }
    // The article whose text the editor holds; 0 when none.
    int currentArticle() const { return m_article; }
    const QList<WikiNode> &articles() const { return m_nodes; }

    // Reads the tree when the connection is there; the article to select afterwards, or the one
    // selected now.
    void reload(int select = 0);

    void childActivated() override;
    void updateCommands() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void addArticle(bool nested);
    void renameArticle();
    void deleteArticle();
    void articleChosen(int recNo);
    void showArticle(int recNo);
    // Stores the editor's text when it was changed; false when storing failed (the user was told).
    bool storeText();

    TfrmUniversal &m_universal;
    CategoryTreeView *CatalogTree = nullptr;
    RichTextEditor *DBRichEdit1 = nullptr;
    QStatusBar *statusBar = nullptr;
    QLabel *statusText = nullptr;
    QList<WikiNode> m_nodes;
    bool m_open = false;
    int m_article = 0;
    CommandSet m_commands;
};
