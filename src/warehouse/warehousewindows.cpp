#include "warehousewindows.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

TfrmWarehouseBase::TfrmWarehouseBase(const QString &title, const QString &purpose, QWidget *parent) : QWidget(parent)
{
    // Tiled with the others the window may be lower than its text: the text scrolls, whole.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *page = new QWidget(scroll);
    scroll->setWidget(page);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto *heading = new QLabel(title, page);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    heading->setFont(big);
    // Lines of a readable length, broken here: a wrapped label in a scroll area gets too little height.
    auto *text = new QLabel(purpose + QStringLiteral("\n\nСкладской учёт не входит в эту версию программы:\nокно "
                                                     "ничего не показывает и ничего не записывает.\nОборудование "
                                                     "проектов ведётся в окнах «Проекты» и «Оборудование»."),
                            page);
    for (QLabel *l : {heading, text}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignHCenter);
    }
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->addStretch(1);
    layout->addWidget(heading);
    layout->addSpacing(12);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    resize(520, 340);
}
