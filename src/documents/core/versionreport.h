#pragma once

#include "offerversions.h"
#include "preparedpages.h"

// The comparison of two versions of an offer as pages of the report engine, for the preview, the
// printer and the PDF writer: a title naming both versions, the header changes, the totals
// before and after with the difference, then every added, removed and changed line with its
// fields before and after. A4 landscape.
struct VersionReportTitles
{
    QString document; // the project, say
    QString before, after;
};
PreparedReport versionComparisonReport(const VersionComparison &comparison, const OfferVersion &before,
                                       const OfferVersion &after, const VersionReportTitles &titles);
