#pragma once

#include <QWidget>

// The warehouse windows: placeholders the main window opens; they hold no data yet.
class TfrmWarehouseBase : public QWidget
{
    Q_OBJECT

public:
    TfrmWarehouseBase(const QString &title, QWidget *parent);
};

class TfrmSkladIn final : public TfrmWarehouseBase
{
    Q_OBJECT

public:
    explicit TfrmSkladIn(QWidget *parent = nullptr) : TfrmWarehouseBase(title(), parent) {}
    static QString title() { return QStringLiteral("Поступление"); }
};

class TfrmSkladOut final : public TfrmWarehouseBase
{
    Q_OBJECT

public:
    explicit TfrmSkladOut(QWidget *parent = nullptr) : TfrmWarehouseBase(title(), parent) {}
    static QString title() { return QStringLiteral("Реализация"); }
};

class TfrmBron final : public TfrmWarehouseBase
{
    Q_OBJECT

public:
    explicit TfrmBron(QWidget *parent = nullptr) : TfrmWarehouseBase(title(), parent) {}
    static QString title() { return QStringLiteral("Бронь"); }
};

class TfrmInvent final : public TfrmWarehouseBase
{
    Q_OBJECT

public:
    explicit TfrmInvent(QWidget *parent = nullptr) : TfrmWarehouseBase(title(), parent) {}
    static QString title() { return QStringLiteral("Инвентаризация"); }
};
