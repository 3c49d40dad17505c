/*
 * A dialog to choose the look of the program. Clicking a style applies it at once as a preview.
 * Save stores it in TfrmMain::style and in the "style" setting. Cancel re-applies the style
 * TfrmMain still holds, which undoes any preview. SetCurrent must be called before showing, since
 * it fills the list and marks the current style.
 */
#include "frmstyleselector.h"

#include "frmmain.h"
#include "styles.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

TfrmStyleSelector::TfrmStyleSelector(TfrmMain *main) : QDialog(main), m_main(main)
{
    setWindowTitle(QStringLiteral("Выбор стиля оформления программы"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ListStyles = new QListWidget(this);
    auto *bSave = new QPushButton(QStringLiteral("Сохранить"), this);
    auto *bCancel = new QPushButton(QStringLiteral("Отменить"), this);
    bSave->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ListStyles);
    layout->addLayout(buttons);
    resize(320, 360);

    connect(ListStyles, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        style = item->text();
        applyStyle(style);
    });
    connect(bSave, &QPushButton::clicked, this, &TfrmStyleSelector::save);
    connect(bCancel, &QPushButton::clicked, this, &TfrmStyleSelector::reject);
}

void TfrmStyleSelector::SetCurrent()
{
    // Filled only on the first call, so reopening the dialog keeps the same list.
    if (ListStyles->count() == 0)
        ListStyles->addItems(availableStyles());
    // Selection is cleared first, so a style that is no longer listed leaves nothing chosen.
    ListStyles->clearSelection();
    ListStyles->setCurrentItem(nullptr);
    const auto found = ListStyles->findItems(m_main->style, Qt::MatchExactly);
    if (!found.isEmpty())
        ListStyles->setCurrentItem(found.first());
}

void TfrmStyleSelector::save()
{
    QListWidgetItem *item = ListStyles->currentItem();
    // A current item that is not selected changes nothing; the dialog is still accepted.
    if (item && item->isSelected()) {
        style = item->text();
        m_main->style = style;
        QSettings().setValue(QStringLiteral("style"), style);
        applyStyle(style);
    }
    accept();
}

void TfrmStyleSelector::reject()
{
    // Restores TfrmMain's style, because clicks may have previewed another.
    applyStyle(m_main->style);
    QDialog::reject();
}
