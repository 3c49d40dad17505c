#pragma once

#include <QString>

#include "storeresult.h"

class TfrmUniversal;

// The project's links to its customer, kept by text: the customer's name, the legal entity's
// name, and the names of the representative and the head among the customer's contacts.

// Sets the project's customer.
[[nodiscard]] StoreResult<> setProjectCustomer(TfrmUniversal &db, int project, const QString &customer);
// Sets the project's legal entity by its legal name.
[[nodiscard]] StoreResult<> setProjectJur(TfrmUniversal &db, int project, const QString &jur);
enum class ProjectPerson { Representative, Head };
// Sets the project's representative or head by the contact's name.
[[nodiscard]] StoreResult<> setProjectPerson(TfrmUniversal &db, int project, ProjectPerson person,
                                             const QString &name);
