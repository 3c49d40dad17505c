#pragma once

#include "offerversions.h"
#include "versionreport.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class ShortGrid;

// What the comparison window shows: two versions under the names the user knows them by, and,
// when the newer is the project as it is now, how the older one's lines are put back.
struct VersionCompareOpening
{
    VersionReportTitles titles;
    OfferVersion before, after;
    // "Вернуть строки из этой версии": true when the lines were put back (the window closes).
    std::function<bool()> putBack;
};

// Two versions of an offer side by side: the lines (added green, removed red, changed cells
// yellow, every change in the row's tip), the header changes and the totals above; printed and
// saved as PDF through the report engine.
class TfrmVersionCompare final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmVersionCompare)

public:
    TfrmVersionCompare(VersionCompareOpening opening, QWidget *parent = nullptr);
    ~TfrmVersionCompare() override;

    static void present(VersionCompareOpening opening, QWidget *parent);

    const VersionComparison &comparison() const { return m_comparison; }
    PreparedReport report() const;

private:
    void print();
    void savePdf();

    VersionCompareOpening m_opening;
    VersionComparison m_comparison;
    ShortGrid *m_grid = nullptr;
};
