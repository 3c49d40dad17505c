#pragma once

#include <QStringList>

// Named looks of the whole interface: the widget styles Qt offers here plus colour schemes of our
// own built on Fusion. An empty name is the look the program started with.
QStringList availableStyles();
// The name a user reads for a style: Qt's own styles are named in English.
QString styleTitle(const QString &name);
// Switches every window to the style; an unknown name fails and the look stays.
bool applyStyle(const QString &name);

// Puts the program's style in place over the desktop's one; run once at start-up.
void useProgramStyle();
