#pragma once

#include <QDialog>

#include <optional>

class QComboBox;
class TfrmUniversal;

// The project window's two choosers among the customer's legal names and contact names. Both
// lists take a typed text as well.

// "Выбрать юридическое лицо" among the customer's legal names, the preset as typed.
class TfrmJurSelect final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmJurSelect)

public:
    explicit TfrmJurSelect(QWidget *parent = nullptr);
    static TfrmJurSelect *shared(TfrmUniversal &db);

    // The legal name chosen or typed; nothing when cancelled.
    std::optional<QString> choose(int customer, const QString &preset);

private:
    TfrmUniversal *m_db = nullptr;
    QComboBox *JurList = nullptr;
};

// "Выберите контактное лицо" among the customer's contacts, the preset selected when the customer
// has such a contact.
class TfrmContactSelect final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmContactSelect)

public:
    explicit TfrmContactSelect(QWidget *parent = nullptr);
    static TfrmContactSelect *shared(TfrmUniversal &db);

    // The contact's name chosen or typed; nothing when cancelled.
    std::optional<QString> choose(int customer, const QString &preset);

private:
    TfrmUniversal *m_db = nullptr;
    QComboBox *ContactList = nullptr;
};
