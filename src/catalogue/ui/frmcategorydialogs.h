#pragma once

#include "nameprompt.h"
#include "templatestore.h"

#include <QDialog>

class CategoryTreeView;
class QGroupBox;
class QLabel;
class TfrmUniversal;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The small dialogs of the category tree and its parameters. Each is made once and reused
// (shared()), so that it keeps what was typed where the user expects it.

// A new category's name; keeps the text typed last time.
class TfrmTemplateAdd final : public NamePrompt
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmTemplateAdd)

public:
    explicit TfrmTemplateAdd(QWidget *parent = nullptr);
    static TfrmTemplateAdd *shared();
};

// A name to change; the caller fills nameEdit() first.
class TfrmEffectEdit final : public NamePrompt
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmEffectEdit)

public:
    explicit TfrmEffectEdit(QWidget *parent = nullptr);
    static TfrmEffectEdit *shared();
};

// "Удалить?" with Отмена and OK.
class TfrmEffectDelete final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmEffectDelete)

public:
    explicit TfrmEffectDelete(QWidget *parent = nullptr);
    static TfrmEffectDelete *shared();

private:
    QLabel *lblText = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};

// A parameter template: name, description, the allowed values one per line and the default.
class TfrmDefFieldsAdd final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmDefFieldsAdd)

public:
    explicit TfrmDefFieldsAdd(QWidget *parent = nullptr);
    static TfrmDefFieldsAdd *shared();

    void clear();
    void setInput(const TemplateFieldInput &input);
    // The values list with its lines separated by CR LF, as stored.
    TemplateFieldInput input() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *editName = nullptr;
    QLineEdit *editDescription = nullptr;
    QGroupBox *groupValues = nullptr;
    QPlainTextEdit *memoValues = nullptr;
    QLineEdit *editDefault = nullptr;
    QPushButton *btnOk = nullptr;
};

// Chooses where a category's structure is copied to. The caller sets the source; OK refuses the
// source itself and everything below it, and leaves the choice in destination().
class TfrmTemplateCopy final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmTemplateCopy)

public:
    explicit TfrmTemplateCopy(QWidget *parent = nullptr);
    static TfrmTemplateCopy *shared(TfrmUniversal &db);

    void setSource(int category) { src_id = category; }
    int destination() const { return dst_id; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    TfrmUniversal *m_db = nullptr;
    int src_id = 0;
    int dst_id = 0;
    QLabel *lblHint = nullptr;
    CategoryTreeView *tree = nullptr;
    QPushButton *btnOk = nullptr;
};

// The category chooser: a category and all categories below it. The result fields change only
// on OK.
class TfrmSelectKindHardware final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmSelectKindHardware)

public:
    explicit TfrmSelectKindHardware(QWidget *parent = nullptr);
    static TfrmSelectKindHardware *shared(TfrmUniversal &db);

    // The category shown chosen; -1 for none.
    int templateNo() const { return template_no; }
    void setTemplateNo(int category) { template_no = category; }
    QString templateName() const { return template_name; }
    // The chosen category and all below it, as a comma-separated list of numbers.
    QString templateList() const { return template_list; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TfrmUniversal *m_db = nullptr;
    int template_no = -1;
    QString template_name;
    QString template_list;
    CategoryTreeView *tree = nullptr;
    QPushButton *btnOk = nullptr;
};
