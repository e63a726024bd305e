// The value code's error report: formats a text and hands it to the installed hook (stderr when none).
#include "core/report_hook.h"

#include <cstdio>

namespace {

void PrintReport(const char* text) { std::fprintf(stderr, "%s\n", text); }

ReportHook g_hook = PrintReport;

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
    g_hook = hook ? hook : PrintReport;
    return previous;
}
