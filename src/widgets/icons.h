#pragma once

#include <QIcon>

#include <optional>

// The program's icons: one set, drawn from shapes at whatever size and pixel density they are
// shown in, so they stay sharp on high-density screens and need no image files or plugins. The
// tool bar, the menus, the dialog buttons and the message boxes all draw from it.
enum class Glyph {
    Application, // a red cross on white
    Projects,    // a sheet with lines
    Catalogue,   // a box
    Customers,   // two people
    Knowledge,   // an open book
    Warehouse,   // a store with a door
    More,        // "»": a bar that has more than it can show
    // Menu commands, on the same tile as the tool bar's.
    User,      // one person
    Company,   // an office building
    Exit,      // a door with an arrow out
    Import,    // an arrow into a tray
    Types,     // a tag
    Currency,  // a coin with the rouble sign
    Templates, // a sheet with a folded corner
    Settings,  // three sliders
    Database,  // a cylinder
    Log,       // a clipboard with lines
    Style,     // a half-filled circle
    Overview,  // three bars of a chart
    // Dialog buttons and message boxes: the same lines without the tile.
    Ok,          // a tick
    Cancel,      // a cross
    Save,        // an arrow down onto a line
    Open,        // an arrow up out of a tray
    Again,       // a round arrow
    Information, // "i" in a blue disc
    Question,    // "?" in a blue disc
    Warning,     // "!" in an amber triangle
    Critical,    // "×" in a red disc
};

QIcon glyphIcon(Glyph glyph);

// The glyph that stands for one of the style's standard icons (a QStyle::StandardPixmap), where
// the program draws that one itself: dialog buttons, message boxes, the tool bar's "more" button.
std::optional<Glyph> glyphForStandardIcon(int standardPixmap);
