#pragma once

#include "personalcolors.h"

#include <QDialog>

class QPushButton;

// "Персональные настройки": the four colours of the catalogue's rows. The buttons show the
// colours in force when the dialog opens; "ОК" leaves the chosen ones in colors(), "Отмена" (the
// default button) changes nothing.
class TfrmCustomize final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCustomize)

public:
    explicit TfrmCustomize(QWidget *parent = nullptr);
    static TfrmCustomize *shared();

    QPushButton *_ColorNoImage = nullptr;
    QPushButton *_ColorNoImageSelected = nullptr;
    QPushButton *_ColorWithImage = nullptr;
    QPushButton *_ColorWithImageSelected = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

    void setColors(const PersonalColors &colors);
    PersonalColors colors() const { return m_colors; }

    // Opens on the colours in force.
    int exec() override;

private:
    void choose(quint32 PersonalColors::*field);
    void showColors();

    PersonalColors m_colors;
};
