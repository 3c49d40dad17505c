#pragma once

#include "preparedpages.h"

class QPainter;

// Draws a prepared page with the painter's current transform mapping page pixels (96 dpi) to the
// device: the PDF exporter, printing and the preview all draw through this.
void paintPreparedPage(QPainter &painter, const PreparedPage &page);
