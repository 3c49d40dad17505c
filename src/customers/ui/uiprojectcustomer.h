#pragma once

#include "commandset.h"

#include <QWidget>

class ChildHost;
class QAction;
class QMenu;
class RecordGrid;
class TfrmProject;
class TfrmUniversal;

// The project window's customer area: the customer menu of the customer and legal-entity labels
// (choose the customer in the customer window, choose the legal entity, edit its data), the
// representative and head chosen among the contacts, and the contact grid with its menu. The
// project window asks its host for it by name; install() registers it there.
class ProjectCustomerArea final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectCustomerArea)

public:
    ProjectCustomerArea(TfrmUniversal &db, TfrmProject *project);

    // Makes every project window of the host show this area, and the project list's "Новый проект"
    // ask for the customer in the customer window.
    static void install(ChildHost &host, TfrmUniversal &db);

    // Commands the gallery opens the dialogs of directly.
    void selectJur();
    void editJur();
    void addContact();
    void editContact();
    // The representative (head: the head) among the customer's contacts.
    void choosePerson(bool head);

private:
    // Reads the contacts of the project's customer (after the window's Loading).
    void load();
    void updateActions();
    void selectCustomer();
    void deleteContact();

    RecordGrid *gridContacts = nullptr;
    QMenu *menuCustomer = nullptr;
    QMenu *menuContacts = nullptr;
    // Tests trigger these by their object names, which are the member names.
    QAction *actCustomerSelect = nullptr, *actJurSelect = nullptr, *actJurEdit = nullptr;
    QAction *actContactAdd = nullptr, *actContactEdit = nullptr, *actContactToManager = nullptr,
            *actContactToDirector = nullptr, *actContactDelete = nullptr;
    TfrmUniversal &m_db;
    TfrmProject *m_project;
    CommandSet m_commands;
};
