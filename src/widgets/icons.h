#pragma once

#include <QIcon>

// The program's icons: one set, drawn from shapes at whatever size and pixel density they are
// shown in, so they stay sharp on high-density screens and need no image files or plugins.
enum class Glyph {
    Application, // a red cross on white
    Projects,    // a sheet with lines
    Catalogue,   // a box
    Customers,   // two people
    Knowledge,   // an open book
    Warehouse,   // a store with a door
    More,        // "»": a bar that has more than it can show
};

QIcon glyphIcon(Glyph glyph);
