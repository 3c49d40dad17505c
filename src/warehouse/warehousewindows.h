/*
 * Four windows, each passing its static title() and a one-line purpose to TfrmWarehouseBase, which
 * shows them above a fixed notice that the window shows and writes nothing. Because title() is
 * static, a window's caption is available without building the window.
 */
#pragma once

#include <QWidget>

// The warehouse windows the main window opens: they hold no data, and say what each is for and
// that the warehouse is not part of this version.
class TfrmWarehouseBase : public QWidget
{
    Q_OBJECT

public:
    // Takes no default parent, unlike the subclasses, which pass theirs through.
    TfrmWarehouseBase(const QString &title, const QString &purpose, QWidget *parent);
};

class TfrmSkladIn final : public TfrmWarehouseBase
{
    Q_OBJECT

public:
    explicit TfrmSkladIn(QWidget *parent = nullptr)
        : TfrmWarehouseBase(title(), QStringLiteral("Приём оборудования на склад от поставщиков."), parent)
    {
    }
    static QString title() { return QStringLiteral("Поступление"); }
};

class TfrmSkladOut final : public TfrmWarehouseBase
{
    Q_OBJECT

public:
    explicit TfrmSkladOut(QWidget *parent = nullptr)
        : TfrmWarehouseBase(title(), QStringLiteral("Отгрузка оборудования со склада заказчикам."), parent)
    {
    }
    static QString title() { return QStringLiteral("Реализация"); }
};

class TfrmBron final : public TfrmWarehouseBase
{
    Q_OBJECT

public:
    explicit TfrmBron(QWidget *parent = nullptr)
        : TfrmWarehouseBase(title(), QStringLiteral("Резервирование оборудования на складе под проекты."), parent)
    {
    }
    static QString title() { return QStringLiteral("Бронь"); }
};

class TfrmInvent final : public TfrmWarehouseBase
{
    Q_OBJECT

public:
    explicit TfrmInvent(QWidget *parent = nullptr)
        : TfrmWarehouseBase(title(), QStringLiteral("Сверка остатков склада с тем, что есть на полках."), parent)
    {
    }
    static QString title() { return QStringLiteral("Инвентаризация"); }
};
