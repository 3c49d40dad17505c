#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class TfrmUniversal;

// The project window's two choosers among the customer's legal names and contact names. Both
// lists take a typed text as well.

// "Выбрать юридическое лицо": jur_name is the preset and, after OK, the choice.
class TfrmJurSelect final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmJurSelect)

public:
    explicit TfrmJurSelect(QWidget *parent = nullptr);
    static TfrmJurSelect *shared(TfrmUniversal &db);

    int customer_rec_no = 0;
    QString jur_name;
    QComboBox *JurList = nullptr;
    QPushButton *btnOk = nullptr;

    int exec() override;
    void accept() override;

private:
    TfrmUniversal *m_db = nullptr;
};

// "Выберите контактное лицо": customer_name is selected when the customer has such a contact;
// the caller reads the choice from ContactList.
class TfrmContactSelect final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmContactSelect)

public:
    explicit TfrmContactSelect(QWidget *parent = nullptr);
    static TfrmContactSelect *shared(TfrmUniversal &db);

    int customer_rec_no = 0;
    QString customer_name;
    QComboBox *ContactList = nullptr;
    QPushButton *btnOk = nullptr;

    int exec() override;

private:
    TfrmUniversal *m_db = nullptr;
};
