/*
 * Holds the user's row colours and the one instance in use, converts between QColor and 0x00BBGGRR
 * values, and picks a readable text colour for a background.
 */
#include "personalcolors.h"

QColor PersonalColors::rowColor(bool withImage, bool selected) const
{
    return colorFromRef(withImage ? (selected ? ColorWithImageSelected : ColorWithImage)
                                  : (selected ? ColorNoImageSelected : ColorNoImage));
}

PersonalColors &personalColors()
{
    // A function-local static, made on the first call and shared by every caller for the rest of
    // the run.
    static PersonalColors colors;
    return colors;
}

QColor colorFromRef(quint32 bgr)
{
    // The low byte is red, the next green, the next blue, and the top byte is ignored; 0x008000
    // gives green 128 with red and blue 0.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

quint32 colorRefFrom(const QColor &color)
{
    const QColor c = color.toRgb();
    // Alpha is dropped, so the top byte is always 0.
    return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}

QColor textColorOn(const QColor &background)
{
    // Relative luminance with the usual weights; the midpoint decides.
    const QColor c = background.toRgb();
    const double luminance = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    // Example: green 0x008000 has a luminance of 0.7152 × 0.502 ≈ 0.36, below 0.45, so the text is
    // white.
    return luminance < 0.45 ? QColor(Qt::white) : QColor(Qt::black);
}
