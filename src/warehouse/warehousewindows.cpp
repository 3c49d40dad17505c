#include "warehousewindows.h"

#include <QLabel>
#include <QVBoxLayout>

TfrmWarehouseBase::TfrmWarehouseBase(const QString &title, const QString &purpose, QWidget *parent) : QWidget(parent)
{
    auto *heading = new QLabel(title, this);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    heading->setFont(big);
    auto *text = new QLabel(purpose + QStringLiteral("\n\nСкладской учёт не входит в эту версию программы: окно "
                                                     "ничего не показывает и ничего не записывает. Оборудование "
                                                     "проектов ведётся в окнах «Проекты» и «Оборудование»."),
                            this);
    text->setWordWrap(true);
    for (QLabel *l : {heading, text}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignHCenter);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->addStretch(1);
    layout->addWidget(heading);
    layout->addSpacing(12);
    // Lines of a readable length however wide the window is.
    text->setMaximumWidth(text->fontMetrics().averageCharWidth() * 80);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    resize(520, 340);
}
