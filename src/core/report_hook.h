#pragma once
// The runtime error report of the value and object code. Texts are formatted here and handed to
// one hook: a line on stderr until the script runtime installs its error report
// (Error_InstallReportHook), which may raise a script exception from inside the hook (callers keep
// their state consistent across it).
#include <cstdarg>

using ReportHook = void (*)(const char* text);

// Formats into 1024 bytes (truncated to 1023 characters) and passes the text to the hook.
void Report_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Report_ErrorV(const char* format, va_list args);

// Installs a hook (null restores the line on stderr); returns the previous one.
ReportHook Report_SetHook(ReportHook hook);
