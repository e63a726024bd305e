// A native library of the tests: functions of every call shape the runner marshals, and an entry
// point that calls a few services of the runner interface record and keeps what they gave.
#include <cstdint>
#include <cstring>
#include <string>

#include "shell/runner_interface.h"

namespace {

const QZRunnerInterface* g_runner = nullptr;
size_t g_recordSize = 0;
std::string g_text;
double g_lastTime = -1;
int32_t g_map = -1;
int32_t g_initialised = 0, g_finalised = 0;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) double ext_add(double a, double b) { return a + b; }

__attribute__((visibility("default"))) const char* ext_greet(const char* name)
{
    g_text = std::string("hello ") + (name ? name : "(null)");
    return g_text.c_str();
}

__attribute__((visibility("default"))) double ext_mixed(const char* text, double n, const char* tail, double m)
{
    return static_cast<double>(std::strlen(text ? text : "")) * 1000 + n * 100 + static_cast<double>(std::strlen(tail ? tail : "")) * 10 +
           m;
}

__attribute__((visibility("default"))) double ext_sum9(double a, double b, double c, double d, double e, double f, double g, double h,
                                                       double i)
{
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i;
}

__attribute__((visibility("default"))) const char* ext_null_text() { return nullptr; }

__attribute__((visibility("default"))) double ext_init()
{
    ++g_initialised;
    return 0;
}
__attribute__((visibility("default"))) double ext_final()
{
    ++g_finalised;
    return 0;
}
__attribute__((visibility("default"))) double ext_counts() { return g_initialised * 10 + g_finalised; }

// Calls slots 0 (error console), 4 and 6 (memory), 7 (duplicate), 39 (clock), 47 (a map from
// entries) and 49 (a text under a key).
__attribute__((visibility("default"))) void QZExtensionInitialise(const QZRunnerInterface* runner, size_t size)
{
    g_runner = runner;
    g_recordSize = size;
    runner->DebugConsoleOutput("extension says %d%%\n", 100);
    char* copy = runner->DuplicateString("kept");
    void* block = runner->Alloc(16);
    runner->Free(block);
    g_text = copy;
    runner->Free(copy);
    g_lastTime = static_cast<double>(runner->Time());
    g_map = runner->DsMapCreate(1, "answer", 42.0, static_cast<const char*>(nullptr));
    runner->DsMapAddString(g_map, "who", "library");
}

__attribute__((visibility("default"))) double ext_record_size() { return static_cast<double>(g_recordSize); }
__attribute__((visibility("default"))) double ext_map() { return g_map; }
__attribute__((visibility("default"))) double ext_time() { return g_lastTime; }
__attribute__((visibility("default"))) const char* ext_text() { return g_text.c_str(); }
}
