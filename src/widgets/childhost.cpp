#include "childhost.h"

namespace {
ChildHost *g_host = nullptr;
}

ChildHost *ChildHost::instance() { return g_host; }
void ChildHost::setInstance(ChildHost *host) { g_host = host; }
