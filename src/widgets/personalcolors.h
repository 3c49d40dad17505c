#pragma once

#include <QColor>
#include <QtGlobal>

// The colours with which the equipment catalogue draws its rows, chosen by each user: rows of
// items without and with a picture, each normal and selected. Values are kept as the settings
// store keeps them, 0x00BBGGRR.
struct PersonalColors
{
    quint32 ColorNoImage = 0xFFFFFF;
    quint32 ColorNoImageSelected = 0x808080;
    quint32 ColorWithImage = 0x008000;
    quint32 ColorWithImageSelected = 0x80FF80;

    bool operator==(const PersonalColors &) const = default;

    // The colour of a row.
    QColor rowColor(bool withImage, bool selected) const;
};

// The colours in force for this run of the program: read from the settings at start, changed by
// the personal settings dialog.
PersonalColors &personalColors();

QColor colorFromRef(quint32 bgr);
quint32 colorRefFrom(const QColor &color);
// Black or white, whichever reads better on the colour.
QColor textColorOn(const QColor &background);
