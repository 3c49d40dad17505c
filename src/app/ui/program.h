#pragma once

#include <functional>

// What a caller of the program's start may watch, for measuring it.
struct StartHooks
{
    std::function<void()> firstPaint; // the main window has painted for the first time
};

// What the program sets up on its application object before the first window: names, style,
// number format and Qt's Russian texts. The gallery of windows does the same.
void prepareApplication();

// The whole program: the application object, the command line, the connection, the single
// instance, the main window and the event loop. Returns the exit status.
int runSolvera(int argc, char *argv[], const StartHooks &hooks = {});
