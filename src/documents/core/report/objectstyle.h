#pragma once

#include "preparedpages.h"
#include "reportmodel.h"
#include "textlayout.h"

// How a template object looks, read from its attributes: frame, fill, the box its text is laid
// out in. The engine prints from these, and the designer draws its objects with them, so an
// object looks the same on the design page as in the document.
namespace fr3 {

Qt::Alignment horizontalAlignment(const QString &hAlign); // haLeft, haRight, haCenter, haBlock
Qt::Alignment verticalAlignment(const QString &vAlign);   // vaTop, vaBottom, vaCenter

// Frame sides, width and colour and the fill colour (Fill.BackColor, or Color of older files).
void applyFrame(const ReportNode &object, PreparedObject &out);
TextBox textBox(const ReportNode &object);

// The object as it stands on the design page, at its own origin: texts as written (expressions
// are not evaluated), lines, shapes, embedded pictures; a picture bound to a field and an object
// of a kind the engine does not print get an empty frame, and caption says what they are.
PreparedObject designLook(const ReportNode &object, const FontSpec &bandFont, QString *caption = nullptr);

} // namespace fr3
