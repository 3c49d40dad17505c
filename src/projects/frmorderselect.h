/*
 * Declares the project list window and the drop-down its customer filter uses. The name, state,
 * customer and manager combos, plus an optional date range, feed filter(); requery() reads the
 * matching projects into the grid's model, and sortBy() orders them. Three actions open, copy or
 * create a project from the current row. refreshTimer and restartTimer() go with RefreshDelayMs to
 * re-read after a delay.
 */
#pragma once

#include "projectstore.h"

#include <QComboBox>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QPushButton;
class QTableView;
class TfrmUniversal;
class ProjectListModel;

// A drop-down whose suggestions narrow to the known names containing the typed text when it opens.
class CustomerCombo final : public QComboBox
{
    Q_OBJECT

public:
    explicit CustomerCombo(QWidget *parent);
    // The full name list that narrow() filters from; it is a public field, so the owner fills it.
    QStringList Customers_list;
    void narrow();
    void showPopup() override;
};

// "Проекты": the searchable list of projects; opens, copies and creates projects.
class TfrmOrderSelect final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOrderSelect)

public:
    explicit TfrmOrderSelect(TfrmUniversal &universal, QWidget *parent = nullptr);

    static QString title() { return QStringLiteral("Проекты"); }
    // The delay in milliseconds for refreshTimer, so 1000 is one second.
    static constexpr int RefreshDelayMs = 1000;

    QComboBox *_Name = nullptr;
    QComboBox *_State = nullptr;
    CustomerCombo *_Customers = nullptr;
    QComboBox *_Managers = nullptr;
    QCheckBox *CheckDateFilter = nullptr;
    QDateEdit *_dateStart = nullptr;
    QDateEdit *_dateEnd = nullptr;
    QTableView *grid = nullptr;
    QAction *actProjectShow = nullptr, *actProjectCopy = nullptr, *actProjectCreate = nullptr;
    QTimer refreshTimer;

    ProjectListFilter filter() const;
    QString lastQuery() const { return m_lastQuery; }
    int rowCount() const;
    const ProjectRow *currentProject() const;

    void requery();
    void sortBy(int column);
    void openProject();
    void createProject(bool copy);
    void updateActions();

    // Whether "Новый проект" is allowed (the settings flag; nothing sets it).
    static bool &projectActive();

public Q_SLOTS:
    void childActivated();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void firstShow();
    void restartTimer();
    // The parameters match the Project_ fields that TfrmProject expects to be set before Loading.
    QWidget *openProjectWindow(int recNo, const QString &name, const QString &customer, const QString &manager,
                               const QDateTime &start, const QDateTime &end, const QDateTime &protect,
                               const QString &info, double cost);

    // Held by reference, so the main window must outlive this widget.
    TfrmUniversal &m_universal;
    ProjectListModel *m_model = nullptr;
    bool m_shown = false;
    // Starts at -1, with m_marker at None, before any sortBy call.
    int m_sortColumn = -1;
    SortMarker m_marker = SortMarker::None;
    QString m_lastQuery;
    QString m_restrictedFio;
};
