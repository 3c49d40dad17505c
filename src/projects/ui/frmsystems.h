#pragma once

#include "commandset.h"
#include "setstore.h"
#include "shortgrid.h"

#include <QDialog>

class QAction;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TfrmUniversal;

// What the two set dialogs share: the sets above the lines of the current set, deleting a set or
// one of its lines, the footer "Отмена" / "OK", and the grids' layouts kept per user.
class TfrmSystems : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmSystems)

public:
    ~TfrmSystems() override;

    QAction *actSystemDelete = nullptr;
    QAction *actHardwareRemove = nullptr;

    enum SetColumn { SetName, SetConstruction, SetKind, SetVoltage, SetCurrent, SetProtection, SetEntries,
                     SetVoltageSecondary, SetStrength, SetColumnCount };
    enum LineColumn { LineArticle, LineName, LineDeveloper, LinePrice, LineCount, LineTotal, LineFile, LineColumnCount };

    // The sets shown, and the lines of the current one.
    QList<SystemRow> sets() const { return systems->rows(); }
    QList<SystemLine> lines() const { return systemLines->rows(); }

    // The attachment mark of the "#" column: 24 × 24, drawn at the top of the cell, centred.
    static const QPixmap &IconAttachment();
    static int iconLeft(int cellLeft, int cellRight, int iconWidth);

protected:
    TfrmSystems(const QString &layoutGroup, QWidget *parent);
    void bind(TfrmUniversal &db) { m_db = &db; }
    // The grids and the footer under what the dialog puts above them.
    void finishLayout(QVBoxLayout *layout);
    void showEvent(QShowEvent *event) override;
    virtual void ok() = 0;
    // Whether OK can run now.
    virtual bool okAllowed() const { return true; }
    virtual void setsRead() {}

    // The current set's key; 0 when none.
    int currentSystem() const;
    int currentLine() const;
    // Reads the sets again and makes `current` (or the first) the current set.
    bool readSets(int current = 0);
    // Reads the current set's lines again.
    void readLines();
    virtual void updateActions();

    TfrmUniversal *m_db = nullptr;
    int project_no = -1;
    ShortGrid *gridSystems = nullptr;
    ShortGrid *gridSystemsDetail = nullptr;
    GridModel<SystemRow> *systems = nullptr;
    GridModel<SystemLine> *systemLines = nullptr;
    QAction *actOk = nullptr;

private:
    void deleteSystem();
    void removeLine();

    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QString m_layoutGroup;
    CommandSet m_commands;
};
