#pragma once

#include <QString>

// A named piece of a report definition used by the document tests.
QString fixture(const char *name);
