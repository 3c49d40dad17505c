/*
 * Personal settings dialog with four colour buttons for the equipment tables and a start-up
 * overview checkbox. Colours are kept in `m_colors` as `quint32` values, converted with
 * `colorFromRef` and `colorRefFrom`. Each button is bound to one `PersonalColors` member pointer,
 * which `choose` edits. `exec` reloads `personalColors()` on every run, so edits from a cancelled
 * run are dropped. `ask` returns the chosen settings only on OK.
 */
#include "frmcustomize.h"

#include "childhost.h"
#include "dialogbuttons.h"
#include "widgetutil.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A 48×18 filled swatch with a grey border, the same size as the buttons' icon size.
QIcon swatch(const QColor &c)
{
    QPixmap pm(48, 18);
    pm.fill(c);
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    // Shrunk by one pixel because `drawRect` draws one pixel past the rectangle's right and bottom
    // edges.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    return QIcon(pm);
}

} // namespace

TfrmCustomize::TfrmCustomize(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Персональные настройки"));
    auto *group = new QGroupBox(QStringLiteral("Цвета таблиц оборудования"), this);
    auto *grid = new QGridLayout(group);
    // Adds one labelled button in row `r`. `field` selects the member of `m_colors` that the
    // button edits.
    const auto row = [this, grid](int r, const QString &label, quint32 PersonalColors::*field) {
        auto *button = new QPushButton(this);
        button->setIconSize(QSize(48, 18));
        button->setAutoDefault(false);
        auto *caption = new QLabel(label, this);
        caption->setBuddy(button);
        grid->addWidget(caption, r, 0);
        grid->addWidget(button, r, 1);
        connect(button, &QPushButton::clicked, this, [this, field] { choose(field); });
        return button;
    };
    _ColorNoImage = row(0, QStringLiteral("Без картинки, по умолчанию"), &PersonalColors::ColorNoImage);
    _ColorNoImageSelected = row(1, QStringLiteral("Без картинки, выбранный"), &PersonalColors::ColorNoImageSelected);
    _ColorWithImage = row(2, QStringLiteral("С картинкой, по умолчанию"), &PersonalColors::ColorWithImage);
    _ColorWithImageSelected = row(3, QStringLiteral("С картинкой, выбранный"), &PersonalColors::ColorWithImageSelected);
    _ColorNoImage->setObjectName(QStringLiteral("_ColorNoImage"));
    _ColorNoImageSelected->setObjectName(QStringLiteral("_ColorNoImageSelected"));
    _ColorWithImage->setObjectName(QStringLiteral("_ColorWithImage"));
    _ColorWithImageSelected->setObjectName(QStringLiteral("_ColorWithImageSelected"));

    chkOverviewAtStart = new QCheckBox(QStringLiteral("Показывать сводку при запуске"), this);
    chkOverviewAtStart->setObjectName(QStringLiteral("chkOverviewAtStart"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(chkOverviewAtStart);
    // Enter closes without saving.
    const DialogButtons buttons = addOkCancelButtons(this, layout, {.okText = QStringLiteral("ОК"), .cancelIsDefault = true});
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Shows the colours currently in `m_colors` until `exec` loads the stored ones.
    showColors();
}

TfrmCustomize *TfrmCustomize::shared()
{
    return sharedDialog<TfrmCustomize>();
}

void TfrmCustomize::setColors(const PersonalColors &colors)
{
    m_colors = colors;
    showColors();
}

std::optional<PersonalSettings> TfrmCustomize::ask(bool overviewAtStart)
{
    // The checkbox is set from the caller's value, while the colours come from `exec`.
    chkOverviewAtStart->setChecked(overviewAtStart);
    if (exec() != Accepted)
        return std::nullopt;
    return PersonalSettings{m_colors, chkOverviewAtStart->isChecked()};
}

int TfrmCustomize::exec()
{
    // Reloaded on each run, so changes from a cancelled run don't carry over.
    setColors(personalColors());
    btnCancel->setFocus();
    return QDialog::exec();
}

void TfrmCustomize::showColors()
{
    _ColorNoImage->setIcon(swatch(colorFromRef(m_colors.ColorNoImage)));
    _ColorNoImageSelected->setIcon(swatch(colorFromRef(m_colors.ColorNoImageSelected)));
    _ColorWithImage->setIcon(swatch(colorFromRef(m_colors.ColorWithImage)));
    _ColorWithImageSelected->setIcon(swatch(colorFromRef(m_colors.ColorWithImageSelected)));
}

void TfrmCustomize::choose(quint32 PersonalColors::*field)
{
    QColorDialog dialog(colorFromRef(m_colors.*field), this);
    dialog.setObjectName(QStringLiteral("colorChooser"));
    // Cancelling the colour chooser leaves the field and its swatch unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_colors.*field = colorRefFrom(dialog.selectedColor());
    showColors();
}
