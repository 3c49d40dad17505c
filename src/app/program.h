#pragma once

#include <functional>

// What a caller of the program's start may watch, for measuring it.
struct StartHooks
{
    std::function<void()> firstPaint; // the main window has painted for the first time
};

// The whole program: the application object, the command line, the connection, the single
// instance, the main window and the event loop. Returns the exit status.
int runSolvera(int argc, char *argv[], const StartHooks &hooks = {});
