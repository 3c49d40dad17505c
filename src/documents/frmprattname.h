#pragma once

#include <QDialog>

class QLineEdit;

// "Наименование": the description of a project file. Made once and reused.
class TfrmPrAttName final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPrAttName)

public:
    explicit TfrmPrAttName(QWidget *parent = nullptr);
    static TfrmPrAttName *shared();

    QLineEdit *Desc = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
