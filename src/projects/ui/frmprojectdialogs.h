#pragma once

#include "nameprompt.h"

#include <QDateTime>
#include <QDialog>

#include <optional>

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

    // This text to change under the caption ("Наименование", or what the field holds for the
    // caller), at most maxLength characters; on OK the text entered.
    std::optional<QString> ask(const QString &caption, int maxLength, const QString &text);
};

// "Параметры заказа": start, end and protection dates.
class TfrmOrderChange final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOrderChange)

public:
    struct Dates
    {
        QDateTime start, end, protect;
    };

    explicit TfrmOrderChange(QWidget *parent);
    static TfrmOrderChange *shared();

    // The days of these dates to change; on OK the days picked, at 00:00.
    std::optional<Dates> ask(const Dates &dates);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QDateEdit *_dateStart = nullptr;
    QDateEdit *_dateEnd = nullptr;
    QDateEdit *_dateProtect = nullptr;
};

// "Параметры заказа": stage, description and note.
class TfrmOrderStage final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOrderStage)

public:
    struct Stage
    {
        QString stage, description;
        QString info; // as stored: each line followed by CR LF
    };

    explicit TfrmOrderStage(QWidget *parent);
    static TfrmOrderStage *shared();

    // These values to change; on OK the values entered.
    std::optional<Stage> ask(const Stage &stage);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QComboBox *_stage = nullptr;
    QLineEdit *_description = nullptr;
    QPlainTextEdit *_Info = nullptr;
};

// "Условия поставки".
class TfrmOrderDelivery final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOrderDelivery)

public:
    struct Delivery
    {
        QString how, period, placement;
    };

    explicit TfrmOrderDelivery(QWidget *parent);
    static TfrmOrderDelivery *shared();

    // These terms to change; on OK the terms entered.
    std::optional<Delivery> ask(const Delivery &delivery);

private:
    QComboBox *editDeliveryHow = nullptr;
    QComboBox *editDeliveryPeriod = nullptr;
    QLineEdit *editDeliveryPlacement = nullptr;
};
