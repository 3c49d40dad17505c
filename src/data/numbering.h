#pragma once

#include "storeresult.h"

#include <QString>

class TfrmUniversal;

// Running numbers (a manager's project numbers, outgoing document numbers) that stay unique when
// workstations, or the nodes of a cluster, hand them out at the same moment: reading MAX()+1 on
// two nodes gives both the same number, so the number is claimed on the series' own row in
// `orv_numbers`: the row moves from the value read to the next only while it still holds that
// value. A cluster certifies the move against any other claim of the series; the loser reads
// again and takes the next number.

// Claims the next number of series: at least atLeast, and above every number claimed before.
[[nodiscard]] StoreResult<int> claimNumber(TfrmUniversal &db, const QString &series, int atLeast);
