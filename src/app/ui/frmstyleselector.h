#pragma once

#include <QDialog>

class QListWidget;
class TfrmMain;

// "Выбор стиля оформления программы": previews a style on click, keeps it with "Сохранить",
// returns to the style in force with "Отменить".
class TfrmStyleSelector final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmStyleSelector)

public:
    explicit TfrmStyleSelector(TfrmMain *main);

    void SetCurrent();
    QString style; // the name last clicked or saved
    QListWidget *ListStyles = nullptr;

    void save();
    // "Отменить", Esc and the close button: back to the style in force.
    void reject() override;

private:
    TfrmMain *m_main;
};
