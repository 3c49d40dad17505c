#pragma once

#include "nameprompt.h"

#include <QDateTime>
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The small editors of the project header. Each is made once and reused (shared()).

// "Изменить": one line, used for the project number and the contract number.
class TfrmDescEdit final : public NamePrompt
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmDescEdit)

public:
    explicit TfrmDescEdit(QWidget *parent);
    static TfrmDescEdit *shared();
    QLineEdit *Description = nullptr;
    QLabel *Caption = nullptr; // "Наименование", or what the field holds for the caller
};

// "Параметры заказа": start, end and protection dates.
class TfrmOrderChange final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOrderChange)

public:
    explicit TfrmOrderChange(QWidget *parent);
    static TfrmOrderChange *shared();
    QDateEdit *_dateStart = nullptr;
    QDateEdit *_dateEnd = nullptr;
    QDateEdit *_dateProtect = nullptr;
    QPushButton *btnOk = nullptr;

    void preset(const QDateTime &start, const QDateTime &end, const QDateTime &protect);
    // The picked days at 00:00.
    QDateTime start() const;
    QDateTime end() const;
    QDateTime protect() const;

protected:
    void showEvent(QShowEvent *event) override;
};

// "Параметры заказа": stage, description and note.
class TfrmOrderStage final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOrderStage)

public:
    explicit TfrmOrderStage(QWidget *parent);
    static TfrmOrderStage *shared();
    QComboBox *_stage = nullptr;
    QLineEdit *_description = nullptr;
    QPlainTextEdit *_Info = nullptr;
    QPushButton *btnOk = nullptr;

    // The note as stored: each line followed by CR LF.
    QString info() const;

protected:
    void showEvent(QShowEvent *event) override;
};

// "Условия поставки".
class TfrmOrderDelivery final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOrderDelivery)

public:
    explicit TfrmOrderDelivery(QWidget *parent);
    static TfrmOrderDelivery *shared();
    QComboBox *editDeliveryHow = nullptr;
    QComboBox *editDeliveryPeriod = nullptr;
    QLineEdit *editDeliveryPlacement = nullptr;
};
