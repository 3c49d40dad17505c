#pragma once

#include "commandset.h"
#include "linecommands.h"

#include <QDialog>

class QAction;
class QListWidget;
class QPushButton;
class TfrmUniversal;

// "Порядок следования": the project's lines moved one by one, or in groups, from the left list
// into the order they are to have on the right; OK numbers them in that order.
class TfrmHardwareSequence final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmHardwareSequence)

public:
    explicit TfrmHardwareSequence(QWidget *parent = nullptr);
    static TfrmHardwareSequence *shared(TfrmUniversal &db);

    // Puts this project's lines into the order the user gives them; true when they were
    // numbered so.
    bool reorder(int projectNo);

    QAction *actAdd = nullptr, *actAddAll = nullptr, *actRemove = nullptr, *actRemoveAll = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The lines as read from the project again, all on the left.
    void reset();
    void updateActions();
    void move(QListWidget *from, QListWidget *to);
    void store();

    int Project_no = -1;
    QListWidget *source = nullptr;
    QListWidget *destination = nullptr;
    QAction *actOk = nullptr;
    QPushButton *btnReset = nullptr, *btnCancel = nullptr, *btnOk = nullptr;
    TfrmUniversal *m_db = nullptr;
    QList<LineRef> m_lines;
    bool m_read = false;
    CommandSet m_commands;
};
