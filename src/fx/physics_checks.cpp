// The engine's checks, made before the engine sees a value, and their report in debug runs.
#include "fx/physics_checks.h"

#include "script/error.h"

namespace {
bool g_reporting = false;
const char* const kExtraMessage = "";  // the hook's extra-message text, cleared when it is installed
}  // namespace

void Physics_InstallAssertHandler() { g_reporting = true; }
void Physics_RemoveAssertHandler() { g_reporting = false; }
bool Physics_AssertHandlerInstalled() { return g_reporting; }

bool Physics_Check(bool ok, const char* expression)
{
    if (!ok && g_reporting) Error_Report("%s %s", expression, kExtraMessage);
    return ok;
}
