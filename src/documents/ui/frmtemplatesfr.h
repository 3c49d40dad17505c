#pragma once

#include "documenttemplates.h"
#include "listwindow.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class TfrmDesigner;

// "Добавить": name, kind and default format of a template, for adding and renaming. OK closes
// only with a name of two characters or more. Made once and reused.
class TfrmTemplatesFRAdd final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmTemplatesFRAdd)

public:
    explicit TfrmTemplatesFRAdd(QWidget *parent = nullptr);
    static TfrmTemplatesFRAdd *shared();

    void preset(const QString &name, const QString &kind, const QString &ext);
    // Shows the fields as they stand: t with the name, kind and default format typed; nothing
    // when cancelled.
    std::optional<DocumentTemplate> ask(DocumentTemplate t);
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    using QDialog::exec;

    QLineEdit *editName = nullptr;  // "Описание"
    QComboBox *comboKind = nullptr; // "Тип"
    QComboBox *comboExt = nullptr;  // "Расширение по умолчанию"
    QPushButton *btnOk = nullptr;
};

// "Шаблоны документов": the document templates; adds them from the seed offer, renames and
// deletes them, loads and saves their definitions as .fr3 files and opens them in the designer.
class TfrmTemplatesFR final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmTemplatesFR)

public:
    explicit TfrmTemplatesFR(TfrmUniversal &universal, QWidget *parent = nullptr);
    ~TfrmTemplatesFR() override;

    static QString title() { return QStringLiteral("Шаблоны документов"); }
    static QString fileFilter() { return QStringLiteral("Шаблоны (*.fr3);;Все файлы (*.*)"); }

    QAction *actAdd = nullptr, *actRename = nullptr, *actDelete = nullptr, *actLoad = nullptr, *actEdit = nullptr,
            *actSave = nullptr, *actRefresh = nullptr;

    // The current template without its definition.
    std::optional<DocumentTemplate> currentTemplate() const;

    // Opens the current template in the designer; the designer of a template already open is
    // brought forward.
    TfrmDesigner *editTemplate();

Q_SIGNALS:
    // The list shows the result of the latest query.
    void listReady();

private:
    void addTemplate();
    void renameTemplate();
    void deleteTemplate();
    void loadFromFile();
    void saveToFile();
    void refresh();
    // The dialog until it gives a name no other template has; false when cancelled.
    bool askNames(const QString &caption, DocumentTemplate &t);
};
