#pragma once

#include <QDialog>

#include <optional>

class CategoryTreeView;
class QPushButton;
class TfrmUniversal;

// "Выберите категорию": the category items are moved to.
class TfrmHardwareMove final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmHardwareMove)

public:
    explicit TfrmHardwareMove(QWidget *parent);
    static TfrmHardwareMove *shared(TfrmUniversal &db);

    // The category picked with OK or a double click; nothing when cancelled or none is picked.
    std::optional<int> choose();

    void accept() override;

private:
    int dir = -1; // until OK takes the chosen one
    CategoryTreeView *tree = nullptr;
    QPushButton *btnOk = nullptr;
    TfrmUniversal *m_db = nullptr;
};
