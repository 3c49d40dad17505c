#pragma once

#include "reportmodel.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

// The report's variables as the parameters dialog of a document shows them: categories (names
// beginning with a blank, shown bold without it) and variables with their values, in file order.
class TfrmVariables final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmVariables)

public:
    explicit TfrmVariables(QWidget *parent = nullptr);

    void setVariables(const QList<ReportVariable> &variables);
    QList<ReportVariable> variables() const;

    QTableWidget *grid;
    QPushButton *btnAddCategory, *btnAddVariable, *btnDelete, *btnUp, *btnDown, *btnOk, *btnCancel;

    // Adds a row after the current one and starts editing its name.
    void addRow(bool category);

private:
    void setRow(int row, const ReportVariable &v);
    void moveCurrent(int by);
    void accept() override;
};
