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

    // Lists the styles with the one in force current.
    void SetCurrent();
    // The name last clicked or saved.
    QString chosenStyle() const { return style; }

    // "Отменить", Esc and the close button: back to the style in force.
    void reject() override;

private:
    void save();

    TfrmMain *m_main;
    QString style;
    QListWidget *ListStyles = nullptr;
};
