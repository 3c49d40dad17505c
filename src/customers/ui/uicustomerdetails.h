#pragma once

#include <QObject>

class QAction;
class RecordGrid;
class TfrmCustomers;
class TfrmUniversal;

// The commands of the customer window's contacts and legal-entities tabs: adding, editing and
// deleting contact persons (with their audit entries) and legal entities. The actions are the
// window's commands, enabled with its other ones.
class CustomerDetailCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerDetailCommands)

public:
    // The window's tabs of contacts and legal entities.
    CustomerDetailCommands(TfrmUniversal &db, TfrmCustomers *window, RecordGrid *contacts, RecordGrid *jurs);

    // The actions, named after their members for tests and the gallery.
    struct Actions
    {
        QAction *contactAdd = nullptr, *contactEdit = nullptr, *contactDelete = nullptr;
        QAction *jurAdd = nullptr, *jurEdit = nullptr, *jurDelete = nullptr;
    };
    const Actions &actions() const { return m_actions; }

    void addContact();
    void editContact();
    void deleteContact();
    void addJur();
    void editJur();
    void deleteJur();

private:
    // The legal-entity dialog for the current customer on the row jur (-1: a new one).
    void showJur(int jur);
    // Whether the session's user may change the current customer's data.
    bool mayChangeCustomer() const;

    TfrmUniversal &m_db;
    TfrmCustomers *m_window;
    RecordGrid *m_contacts;
    RecordGrid *m_jurs;
    Actions m_actions;
};
