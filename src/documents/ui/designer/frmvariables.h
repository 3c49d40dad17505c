#pragma once

#include "reportmodel.h"

#include <QDialog>

#include <optional>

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

    // The variables as edited after OK; nothing when cancelled.
    static std::optional<QList<ReportVariable>> ask(const QList<ReportVariable> &variables, QWidget *parent);

private:
    void setVariables(const QList<ReportVariable> &variables);
    QList<ReportVariable> variables() const;
    // Adds a row after the current one and starts editing its name.
    void addRow(bool category);
    void setRow(int row, const ReportVariable &v);
    void moveCurrent(int by);
    void accept() override;

    QTableWidget *grid;
    QPushButton *btnAddCategory, *btnAddVariable, *btnDelete, *btnUp, *btnDown, *btnOk, *btnCancel;
};
