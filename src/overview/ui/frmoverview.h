#pragma once

#include "childhost.h"
#include "commandset.h"
#include "salesoverview.h"

#include <QTimer>
#include <QWidget>

#include <array>

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QueryRunner;
class TfrmUniversal;

// "Сводка": the sales figures as charts, each read by one grouped statement on a connection of
// its own, all at once, again when a filter changes (the reads still running are stopped). A
// click on a bar opens the project list on the projects it counts; each chart is copied, saved
// as a picture, or its numbers saved for a spreadsheet.
class TfrmOverview final : public QWidget, public ChildWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOverview)

public:
    explicit TfrmOverview(TfrmUniversal &db, QWidget *parent = nullptr);
    ~TfrmOverview() override;

    static QString title() { return QStringLiteral("Сводка"); }
    // The pause after a filter changed before the charts are read again.
    static constexpr int RefreshDelayMs = 400;

    OverviewFilter filter() const;
    const OverviewData &data(OverviewChart chart) const { return m_panels[int(chart)].data; }
    QChartView *chartView(OverviewChart chart) const { return m_panels[int(chart)].view; }
    // A chart's failure in the user's words; empty when it was read.
    QString chartError(OverviewChart chart) const { return m_panels[int(chart)].error; }
    bool isReading() const { return m_reading > 0; }
    // The row of the bar the keyboard stands on in a chart; -1 when none.
    int currentRow(OverviewChart chart) const;

    // Reads every chart again.
    void requery();
    // Opens the project list on the projects a row of a chart counts.
    void openRow(OverviewChart chart, int row);
    void copyChart(OverviewChart chart);
    void savePicture(OverviewChart chart);
    void saveNumbers(OverviewChart chart);

    void updateCommands() override { m_commands.update(); }

Q_SIGNALS:
    // Every chart of the latest read is in (or failed).
    void chartsReady();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Panel
    {
        QChartView *view = nullptr;
        QLabel *message = nullptr;
        OverviewData data;
        QString error;
        // The data row of each bar: by bar set, then by category.
        QList<QList<int>> rowAt;
        // The whole text of each category, in the axis's order; fitted to the room on resize.
        QStringList labels;
        // The bar the keyboard stands on: bar set and category; -1 for none.
        int currentSet = -1, currentIndex = -1;
    };

    void firstShow();
    void fillGroups();
    void draw(OverviewChart chart);
    void drawMonths(Panel &panel);
    void chartDone(OverviewChart chart);
    void fitLabels(OverviewChart chart);
    void moveCurrent(OverviewChart chart, int step);
    void showCurrent(OverviewChart chart);
    OverviewChart focusedChart() const;

    TfrmUniversal &m_universal;
    std::array<Panel, OverviewChartCount> m_panels;
    // Fewer links than charts, so that the spare links kept after a login serve most of them and
    // an office far from the server pays few new logins.
    static constexpr int RunnerCount = 3;
    std::array<QueryRunner *, RunnerCount> m_runners{};
    QDateEdit *_dateFrom = nullptr;
    QDateEdit *_dateTo = nullptr;
    QComboBox *_Manager = nullptr;
    QComboBox *_Group = nullptr;
    QComboBox *_Months = nullptr;
    QComboBox *_Kind = nullptr;
    QComboBox *_Style = nullptr;
    QLabel *lblStatus = nullptr;
    QTimer m_filterTimer;
    CommandSet m_commands;
    QMetaObject::Connection m_focusWatch;
    QList<std::pair<int, int>> m_groupTree; // rec_no, parent
    QString m_restrictedFio;
    int m_reading = 0;
    bool m_shown = false;
};

// Opens the overview, or brings the open one forward.
void openOverview(TfrmUniversal &db);
