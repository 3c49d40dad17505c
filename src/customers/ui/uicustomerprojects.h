#pragma once

#include <QString>

class TfrmUniversal;

// The project windows the customer window opens besides a project (openProject()): a new or copied
// project for the customer, and the project list filtered by the customer.

// The new-project dialog for the customer, copying project copyFrom when it is above 0; on OK the
// new project's window. Returns its caption, empty when nothing was made.
QString createProjectFor(TfrmUniversal &db, const QString &customer, int copyFrom);
// The project list with its customer filter set to the customer, unless a list is open, which is
// brought forward with its filter as it is.
void showProjectsOf(TfrmUniversal &db, const QString &customer);
// The customer window (a new one, or the open one brought forward) asking for the customer of a
// new project, which it then makes as its own "Новый проект" does.
void chooseCustomerForNewProject(TfrmUniversal &db);
