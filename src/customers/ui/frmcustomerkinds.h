#pragma once

#include "childhost.h"
#include "commandset.h"
#include "nameprompt.h"
#include "roweditor.h"

#include <QDialog>
#include <QWidget>

#include <optional>

class RecordGrid;
class TfrmUniversal;

// "Тип заказчика": the name of a customer kind.
class TfrmCustomerKindsAdd final : public NamePrompt
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCustomerKindsAdd)

public:
    explicit TfrmCustomerKindsAdd(QWidget *parent = nullptr);
    static TfrmCustomerKindsAdd *shared();

    // The name as OK left it, starting from name; nothing when cancelled.
    std::optional<QString> ask(const QString &name);
};

// "Типы заказчиков": the names the customer card and the customer window's kind filter offer.
class TfrmCustomerKinds final : public QWidget, public ChildWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCustomerKinds)

public:
    explicit TfrmCustomerKinds(TfrmUniversal &universal, QWidget *parent = nullptr);

    static QString title() { return QStringLiteral("Типы заказчиков"); }

    void updateCommands() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Reads the kinds again; false (and the message shown) when the table cannot be read.
    bool refresh();
    void addKind();
    void renameKind();
    void deleteKind();
    void showConflict(const StoreResult<> &write);

    RecordGrid *grid = nullptr;
    // Tests and the gallery trigger these by their object names, which are the member names.
    QAction *actAdd = nullptr, *actRename = nullptr, *actDelete = nullptr, *actRefresh = nullptr;

    TfrmUniversal &m_universal;
    bool m_shown = false;
    CommandSet m_commands;
};
