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

    int Project_no = -1;

    QListWidget *source = nullptr;
    QListWidget *destination = nullptr;
    QAction *actAdd = nullptr, *actAddAll = nullptr, *actRemove = nullptr, *actRemoveAll = nullptr, *actOk = nullptr;
    QPushButton *btnReset = nullptr, *btnCancel = nullptr, *btnOk = nullptr;

    // The lines as read from the project again, all on the left.
    void reset();
    void updateActions();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void move(QListWidget *from, QListWidget *to);
    void store();

    TfrmUniversal *m_db = nullptr;
    QList<LineRef> m_lines;
    bool m_read = false;
    CommandSet m_commands;
};
