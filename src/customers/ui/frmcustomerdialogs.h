#pragma once

#include "customerstore.h"

#include <QDialog>

class CustomerTreeView;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TfrmUniversal;

// The dialogs of the customer commands. Each is made once and reused (shared()), so that it keeps
// what it shows between uses where the user expects it.

// Gives the widget the focus once its dialog is up.
void focusWhenShown(QWidget *widget);

// "Удаление": "Удалить запись?" with OK (the default) and "Отмена"; true when confirmed.
bool confirmRecordDelete();
// Tells of a failed customer, contact or legal-entity write: the conflict with another
// workstation as a warning, an audit entry that could not be written as an error; other
// failures are not shown, the list read again shows what is stored.
void showWriteFailure(const StoreError &error);
template <typename T>
void showWriteFailure(const StoreResult<T> &write)
{
    if (!write.ok())
        showWriteFailure(write.error());
}

// The fields of a customer as the new-customer dialog and the card show them.
class CustomerForm : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerForm)

public:
    CustomerFields fields() const;
    void setFields(const CustomerFields &fields);
    // Empties every field (the card's ClearData).
    void ClearData();
    // The suggestions of the kind field, the typed text kept.
    void setKinds(const QStringList &kinds);

protected:
    CustomerForm(const QString &caption, bool card, QWidget *parent);
    void focusName();

    QDateEdit *m_date = nullptr;

private:
    QLineEdit *name = nullptr;
    QComboBox *Kind = nullptr;
    QComboBox *address_town = nullptr;
    QComboBox *address_oblast = nullptr;
    QLineEdit *address_line_2 = nullptr;
    QLineEdit *phone_1 = nullptr;
    QLineEdit *web = nullptr;
    QLineEdit *email = nullptr;
    QPlainTextEdit *Comment = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};

// "Заказчики": a new customer in the selected group.
class TfrmCustomerAdd2 final : public CustomerForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCustomerAdd2)

public:
    explicit TfrmCustomerAdd2(QWidget *parent = nullptr);
    static TfrmCustomerAdd2 *shared();
    static QStringList fixedKinds();

    // Empties the dialog but for the town and region, which the group's customers suggest.
    void prepare(const TownRegion &townRegion);

protected:
    void showEvent(QShowEvent *event) override;
};

// "Заказчик": the customer card of customer(), loaded when shown. OK stores it (a rename of a
// customer with projects asks first, since the projects are linked by the name) and closes.
class TfrmCustomerAdd final : public CustomerForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCustomerAdd)

public:
    explicit TfrmCustomerAdd(QWidget *parent = nullptr);
    static TfrmCustomerAdd *shared(TfrmUniversal &db);

    int customer() const { return common_rec_no; }
    void setCustomer(int recNo) { common_rec_no = recNo; }

    // Loads the row into the fields; false when there is none.
    bool LoadCard();
    // Stores the fields over the row as loaded; the result of the write.
    StoreResult<> SaveCard();
    // The question shown before a rename that detaches projects; empty when none is needed.
    QString renameQuestion() const;
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TfrmUniversal *m_db = nullptr;
    QVariantMap m_loaded;
    int common_rec_no = 0;
    QDateEdit *updateproject = nullptr;
};

// "Выберите категорию": the group a customer moves to. group() is -1 until OK takes the current group.
class TfrmCustomerMove final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCustomerMove)

public:
    explicit TfrmCustomerMove(QWidget *parent = nullptr);
    static TfrmCustomerMove *shared(TfrmUniversal &db);

    int group() const { return dir; }

    int exec() override;
    void accept() override;

private:
    TfrmUniversal *m_db = nullptr;
    int dir = -1;
    CustomerTreeView *tree = nullptr;
    QPushButton *btnOk = nullptr;
};

// "Пользователь": the responsible user, picked from the users or typed.
class TfrmOwnerSelect final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOwnerSelect)

public:
    explicit TfrmOwnerSelect(QWidget *parent = nullptr);
    static TfrmOwnerSelect *shared(TfrmUniversal &db);

    // The user shown when the dialog opens, and the one chosen or typed.
    void setOwner(const QString &owner);
    QString owner() const;

    int exec() override;

private:
    TfrmUniversal *m_db = nullptr;
    QComboBox *_OwnerFilter = nullptr;
    QPushButton *btnOk = nullptr;
};
