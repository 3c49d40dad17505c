#pragma once

#include "personalcolors.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QPushButton;

// What the dialog sets: the colours and whether the overview opens after the login at start.
struct PersonalSettings
{
    PersonalColors colors;
    bool overviewAtStart = false;
};

// "Персональные настройки": the four colours of the catalogue's rows and the overview at start.
// The buttons show the colours in force when the dialog opens; "Отмена" (the default button)
// changes nothing.
class TfrmCustomize final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmCustomize)

public:
    explicit TfrmCustomize(QWidget *parent = nullptr);
    static TfrmCustomize *shared();

    // Opens on the colours in force: what was chosen after "ОК", nothing after "Отмена".
    std::optional<PersonalSettings> ask(bool overviewAtStart = false);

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
    QCheckBox *chkOverviewAtStart = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};
