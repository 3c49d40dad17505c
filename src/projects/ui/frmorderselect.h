#pragma once

#include "listwindow.h"
#include "projectstore.h"

#include <QComboBox>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QueryRunner;

// A drop-down whose suggestions narrow to the known names containing the typed text when it opens.
class CustomerCombo final : public QComboBox
{
    Q_OBJECT

public:
    explicit CustomerCombo(QWidget *parent);
    // The known names, all of them the suggestions.
    QStringList names() const { return m_names; }
    void setNames(const QStringList &names);
    void narrow();
    void showPopup() override;

private:
    QStringList m_names;
};

// "Проекты": the searchable list of projects; opens, copies and creates projects.
class TfrmOrderSelect final : public ListWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOrderSelect)

public:
    explicit TfrmOrderSelect(TfrmUniversal &universal, QWidget *parent = nullptr);

    static QString title() { return QStringLiteral("Проекты"); }
    // The pause in typing in a filter before the list is read again; opening reads at once.
    static constexpr int RefreshDelayMs = 1000;

    QAction *actProjectShow = nullptr, *actProjectCopy = nullptr, *actProjectCreate = nullptr;

    ProjectListFilter filter() const;
    // The projects of this customer: the customer filter holds the name.
    void setCustomer(const QString &customer);
    // Shows exactly these projects (a bar of the overview): the other filters are cleared, the
    // line above the grid says what is shown, and "Снять отбор" returns to the usual list.
    void setSelection(const ProjectSelection &selection);
    void clearSelection();
    std::optional<ProjectSelection> selection() const { return m_selection; }
    // Opens the list on a selection, or shows it in the list already open.
    static TfrmOrderSelect *showSelection(TfrmUniversal &db, const ProjectSelection &selection);
    // The current project, read when needed.
    std::optional<ProjectRow> currentProject() const;

    void sortBy(int column);
    void openProject();
    void createProject(bool copy);

    // The host's opener that "Новый проект" runs: the customer windows, which build on this one,
    // register it to ask for the customer there. Without it the command is disabled.
    static inline const QString NewProjectOpener = QStringLiteral("projects.newProject");

    void childActivated() override;

protected:
    void firstShow() override;

private:
    static std::function<void()> newProjectStarter();
    void readSuggestions(bool restricted);

    QComboBox *_Name = nullptr;
    QComboBox *_State = nullptr;
    CustomerCombo *_Customers = nullptr;
    QComboBox *_Managers = nullptr;
    QCheckBox *CheckDateFilter = nullptr;
    QDateEdit *_dateStart = nullptr;
    QDateEdit *_dateEnd = nullptr;

    QLabel *lblSelection = nullptr;
    QPushButton *btnClearSelection = nullptr;
    std::optional<ProjectSelection> m_selection;

    QString m_restrictedFio;
    // Opened and not yet activated: the activation that follows opening needs no read of its own
    // (it may come before or after the first read's answer).
    bool m_firstReadPending = false;
    // The filters' suggestions are read on a link of their own, beside the list.
    QueryRunner *m_suggestions = nullptr;
};
