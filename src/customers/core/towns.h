#pragma once

#include <QStringList>

// The suggestions of the town and region fields of the customer dialogs; any other text may be
// typed.

// The 85 regions in the order the dialogs offer them.
QStringList regionList();
// 1 121 towns of the Russian Federation, from "Абаза" to "Яхрома".
QStringList townList();
