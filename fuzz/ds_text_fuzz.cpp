// libFuzzer target: the ds text readers of every kind over arbitrary text. What a reader takes is
// written, read and written again: the writer's text must always read back, and stay the same.
// Seeds: texts our writers make, written into the first corpus folder when it is empty.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/ref_string.h"
#include "data/ds.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "script/error.h"
#include "script/error_report.h"

namespace {

DummyConsole g_quiet;

RValue Real(double x)
{
    RValue v;
    v.flags = 0;
    RValue_FromReal(&v, x);
    return v;
}

// A list holding a real, a text, an int64 and a nested array; a map, a queue and a grid around it.
std::vector<std::string> SeedTexts()
{
    std::vector<std::string> seeds;
    CDS_List list;
    RValue text;
    text.flags = 0;
    RValue_InitString(&text, "seed");
    RValue big = Real(0);
    big.kind = KIND_INT64;
    big.i64 = int64_t{1} << 40;
    RValue array;
    array.flags = 0;
    array.kind = KIND_UNDEFINED;
    RValue_SetNewArray(&array, nullptr);
    array.arr->Resize(2);
    RValue_Assign(&array.arr->items[0], &text);
    const RValue values[] = {Real(1.5), text, big, array};
    for (const RValue& v : values) list.Add(&v);
    seeds.push_back(list.WriteText());
    CDS_Map map;
    map.Add(&values[1], &values[0]);
    map.Add(&values[0], &values[3]);
    seeds.push_back(map.WriteText());
    seeds.push_back("1:6162:3FF0000000000000,3:6364:6566");
    CDS_Queue queue;
    queue.Enqueue(&values[1]);
    queue.Enqueue(&values[2]);
    RValue out;
    queue.Dequeue(&out);
    RValue_Destroy(&out);
    seeds.push_back(queue.WriteText());
    CDS_Grid grid(2, 2);
    grid.Fill(&values[3]);
    seeds.push_back(grid.WriteText());
    CDS_Priority priority;
    priority.Add(&values[1], &values[0]);
    seeds.push_back(priority.WriteText());
    CDS_Stack stack;
    stack.Push(&values[3]);
    seeds.push_back(stack.WriteText());
    RValue_Destroy(&text);
    RValue_Destroy(&array);
    return seeds;
}

bool Read(CDS_List& s, const char* text, bool legacy) { return s.ReadText(text, legacy); }
bool Read(CDS_Stack& s, const char* text, bool legacy) { return s.ReadText(text, legacy); }
bool Read(CDS_Queue& s, const char* text, bool legacy) { return s.ReadText(text, legacy); }
bool Read(CDS_Priority& s, const char* text, bool legacy) { return s.ReadText(text, legacy); }
bool Read(CDS_Grid& s, const char* text, bool legacy) { return s.ReadText(text, legacy); }

// Reads text into a and writes it; what the writer makes must read back, and after that one round
// (which turns values the format does not carry into undefined) the text must stay the same.
template <class T>
void Check(const char* text, bool legacy)
{
    T a, b, c;
    if (!Read(a, text, legacy)) return;
    const std::string first = a.WriteText();
    if (!Read(b, first.c_str(), false)) std::abort();
    const std::string second = b.WriteText();
    if (!Read(c, second.c_str(), false) || c.WriteText() != second) std::abort();
}

// Maps: array keys hash by the array, so a copy may order them differently; the entries stay.
template <>
void Check<CDS_Map>(const char* text, bool)
{
    CDS_Map a, b, c;
    if (!a.ReadText(text)) return;
    const std::string first = a.WriteText();
    if (!b.ReadText(first.c_str())) std::abort();
    const std::string second = b.WriteText();
    if (!c.ReadText(second.c_str()) || c.Size() != b.Size() || c.WriteText().size() != second.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DebugConsole = OutputConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    Error_SetHeadless(true);
    GC_StartThread();
    // At exit: the thread stops and the arrays it parked are deleted.
    std::atexit([] {
        GC_StopThread();
        GC_FullCollect();
    });
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-') continue;
        std::error_code error;
        if (!std::filesystem::is_directory(arg, error) || !std::filesystem::is_empty(arg, error)) return 0;
        int n = 0;
        for (const std::string& seed : SeedTexts()) {
            const std::string path = std::string(arg) + "/seed" + std::to_string(n++);
            if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(seed.data(), 1, seed.size(), f);
                std::fclose(f);
            }
        }
        return 0;  // only the first corpus folder
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* t = text.c_str();
    for (const bool legacy : {false, true}) {
        Check<CDS_List>(t, legacy);
        Check<CDS_Stack>(t, legacy);
        Check<CDS_Queue>(t, legacy);
        Check<CDS_Priority>(t, legacy);
        Check<CDS_Grid>(t, legacy);
    }
    Check<CDS_Map>(t, false);
    GC_FullCollect();
    return 0;
}
