#pragma once

#include "userstore.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Пользователь": a user's fields and access level. The password shows as stars unless
// "Показать пароль" is checked; it is never filled in, and left empty it keeps the account's
// password. "OK" needs an account name; a name or password that could never log in is refused
// with the reason; then the opener's store runs, and the dialog closes only when that succeeded.
class TfrmUserAdd final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmUserAdd)

public:
    explicit TfrmUserAdd(QWidget *parent = nullptr);
    static TfrmUserAdd *shared();

    void ClearData();
    // Fills the fields and the level from a stored user.
    void setFields(const UserFields &fields);
    UserFields fields() const;
    // Where "OK" stores what was typed; false keeps the dialog open.
    void setStore(std::function<bool(const UserFields &)> store) { m_store = std::move(store); }
    // An edit explains the empty password and needs none.
    void setEditing(bool editing);
    // The user edits himself: his level, group and account name stay as they are.
    void setOwn(bool own);

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The level whose entry "Доступ" selects when the dialog is shown. A level the list lacks
    // (set in the database, such as 10) gets an entry of its own and is kept.
    int status_int = 0;

    QLineEdit *editUsername = nullptr;
    QLineEdit *editPassword = nullptr;
    QCheckBox *ShowPass = nullptr;
    QLabel *lblAccount = nullptr;
    QLabel *lblOwn = nullptr;
    QComboBox *comboAccess = nullptr;
    QComboBox *comboGroup = nullptr;
    QLineEdit *editFio = nullptr, *editEmail = nullptr, *editPhone1 = nullptr, *editPhone2 = nullptr;
    QLineEdit *editIndex = nullptr, *editAddress1 = nullptr, *editAddress2 = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    std::function<bool(const UserFields &)> m_store;
    bool m_editing = false;
};
