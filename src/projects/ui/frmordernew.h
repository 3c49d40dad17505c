#pragma once

#include "projectopening.h"
#include "projectstore.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TfrmUniversal;

// "Новый проект" / "Копировать проект": proposes the next number for the manager, creates the
// project and copies the lines of a source project. Made once and reused: the customer and the
// number counter keep their values between uses.
class TfrmOrderNew final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOrderNew)

public:
    TfrmOrderNew(TfrmUniversal &universal, QWidget *parent);
    static TfrmOrderNew *shared(TfrmUniversal &db);

    // Asks for a new project of the customer, or for a copy of project copyFrom (above 0), and
    // makes it: the project made, for its window (openProject()); nothing when cancelled.
    std::optional<ProjectOpening> ask(const QString &customer, int copyFrom = -1);

protected:
    void showEvent(QShowEvent *event) override;

private:
    int exec() override;
    void createProject();
    void prepare();
    void proposeNumber(const QString &manager);
    void updateEnabled();
    // Reads the rates a new project gets and shows them; a message for the user when a project
    // cannot be made with them (empty when it can).
    QString readRates();

    TfrmUniversal &m_universal;
    bool m_busy = false;

    int CopyFrom = -1;
    QString owner_customer;

    // The project made, after OK.
    int Project_no = -1;
    QString Project_name, Project_customer, Project_manager, Project_desc;
    QDateTime Project_datestart, Project_dateend, Project_dateprotect;

    int pnum = 0;
    ProjectRates rates;

    QLineEdit *_name = nullptr;
    QComboBox *_Managers = nullptr;
    QLineEdit *_description = nullptr;
    // The rates the project will get, or which the currency table lacks.
    QLabel *lblRates = nullptr;
    QPushButton *actNew = nullptr;
};
