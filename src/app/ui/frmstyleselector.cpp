/*
 * A dialog that previews widget styles and makes one the program's style. SetCurrent fills the
 * list on its first call only, then marks the style the main window holds. A click applies the
 * clicked style at once. save stores the selected style in the main window and in QSettings.
 * reject reapplies the main window's style, so a preview never outlives the dialog.
 */
#include "frmstyleselector.h"

#include "frmmain.h"
#include "styles.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

TfrmStyleSelector::TfrmStyleSelector(TfrmMain *main) : QDialog(main), m_main(main)
{
    setWindowTitle(QStringLiteral("Выбор стиля оформления программы"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ListStyles = new QListWidget(this);
    ListStyles->setObjectName(QStringLiteral("ListStyles"));
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *bSave = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    QPushButton *bCancel = buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    bSave->setObjectName(QStringLiteral("bSave"));
    bSave->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ListStyles);
    layout->addWidget(buttons);
    resize(400, 360);

    // Each click applies the style as a preview only; nothing is stored until save.
    connect(ListStyles, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        style = item->data(Qt::UserRole).toString();
        applyStyle(style);
    });
    connect(bSave, &QPushButton::clicked, this, &TfrmStyleSelector::save);
    connect(bCancel, &QPushButton::clicked, this, &TfrmStyleSelector::reject);
}

void TfrmStyleSelector::SetCurrent()
{
    if (ListStyles->count() == 0) {
        // The names stored are the styles' own; the list shows them in Russian.
        for (const QString &name : availableStyles())
            (new QListWidgetItem(styleTitle(name), ListStyles))->setData(Qt::UserRole, name);
    }
    ListStyles->clearSelection();
    // The current item is cleared first, so when the main window's style matches no entry, nothing
    // stays marked from the last opening.
    ListStyles->setCurrentItem(nullptr);
    for (int i = 0; i < ListStyles->count(); ++i)
        if (ListStyles->item(i)->data(Qt::UserRole).toString() == m_main->styleName())
            ListStyles->setCurrentItem(ListStyles->item(i));
}

void TfrmStyleSelector::save()
{
    QListWidgetItem *item = ListStyles->currentItem();
    // An item can be current without being selected, after the clearSelection in SetCurrent, so
    // only a real selection is stored; otherwise the dialog just closes.
    if (item && item->isSelected()) {
        style = item->data(Qt::UserRole).toString();
        m_main->setStyleName(style);
        QSettings().setValue(QStringLiteral("style"), style);
        applyStyle(style);
    }
    accept();
}

void TfrmStyleSelector::reject()
{
    applyStyle(m_main->styleName());
    QDialog::reject();
}
