#pragma once

#include "listwindow.h"
#include "userstore.h"

class QLabel;
class QLineEdit;
class QMenu;

// "Пользователи": the users of the program with their groups and levels, for a user
// administrator. Storing a user also sets up the user's database account and its role on the
// database, deleting one drops the account; accounts with rights on the database that belong to
// no user are shown and can be removed.
class TfrmUsers final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmUsers)

public:
    explicit TfrmUsers(TfrmUniversal &universal, QWidget *parent = nullptr);
    ~TfrmUsers() override;

    static QString title() { return QStringLiteral("Пользователи"); }

    QAction *actUsersAdd = nullptr, *actUsersEdit = nullptr, *actUsersDelete = nullptr,
            *actUsersOrphans = nullptr;

    void childActivated() override;

Q_SIGNALS:
    // The list shows the result of the latest query.
    void listReady();

protected:
    void firstShow() override;

private:
    void addUser();
    void editUser();
    void deleteUser();
    // Reads the accounts without a user again and shows them.
    void refreshOrphans();
    void removeOrphans();
    // Stores the dialog's user and applies the account's rights; false keeps the dialog open.
    bool store(const std::optional<UserRow> &before, const UserFields &fields);

    QLineEdit *_Search = nullptr;
    QMenu *menuUsers = nullptr;
    QLabel *lblOrphans = nullptr;
    QList<AccountName> m_orphans;
};
