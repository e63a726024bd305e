#include "core/report_hook.h"

#include <cstdio>

// The script runtime's error report (script/error.h): takes the formatted text as it is.
void Error_ReportMessage(const char* text);

namespace {

ReportHook g_hook = Error_ReportMessage;

}  // namespace

void Report_ErrorV(const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    g_hook(text);
}

void Report_Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report_ErrorV(format, args);
    va_end(args);
}

ReportHook Report_SetHook(ReportHook hook)
{
    ReportHook previous = g_hook;
    g_hook = hook ? hook : Error_ReportMessage;
    return previous;
}
