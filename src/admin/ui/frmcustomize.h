#pragma once

#include "personalcolors.h"

#include <QDialog>

#include <optional>

class QPushButton;

// "Персональные настройки": the four colours of the catalogue's rows. The buttons show the
// colours in force when the dialog opens; "Отмена" (the default button) changes nothing.
class TfrmCustomize final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCustomize)

public:
    explicit TfrmCustomize(QWidget *parent = nullptr);
    static TfrmCustomize *shared();

    // Opens on the colours in force: the colours chosen after "ОК", nothing after "Отмена".
    std::optional<PersonalColors> ask();

private:
    int exec() override;
    void setColors(const PersonalColors &colors);
    void choose(quint32 PersonalColors::*field);
    void showColors();

    PersonalColors m_colors;

    QPushButton *_ColorNoImage = nullptr;
    QPushButton *_ColorNoImageSelected = nullptr;
    QPushButton *_ColorWithImage = nullptr;
    QPushButton *_ColorWithImageSelected = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
