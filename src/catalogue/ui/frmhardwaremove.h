#pragma once

#include <QDialog>

class CategoryTreeView;
class QPushButton;
class TfrmUniversal;

// "Выберите категорию": the category items are moved to. dir is -1 until OK takes the chosen one.
class TfrmHardwareMove final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmHardwareMove)

public:
    explicit TfrmHardwareMove(QWidget *parent);
    static TfrmHardwareMove *shared(TfrmUniversal &db);

    int dir = -1;
    CategoryTreeView *tree = nullptr;
    QPushButton *btnOk = nullptr;

    int exec() override;
    void accept() override;

private:
    TfrmUniversal *m_db = nullptr;
};
