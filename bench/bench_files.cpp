// Buffers, JSON and ini files against plain code on the same work:
// - buffer_write and buffer_read of 10,000,000 buffer_u32 values into and out of a buffer_grow
//   buffer that starts empty (IBuffer::Write / Read with script values, as the built-ins call them),
//   against a std::vector<uint8_t> grown by doubling with memcpy of each uint32_t in and out;
// - json_parse and json_stringify of a 1 MB document (an array of objects with numbers, texts,
//   booleans and a nested array), against json-c alone (json_tokener_parse and
//   json_object_to_json_string_ext on json-c's own tree);
// - ini_read_real of 100 keys of an open ini file (10 sections of 10 keys), against a
//   std::map<std::string, std::map<std::string, std::string>> lookup with strtod.
// At exit the ratio (ours / plain, lower is better for ours) of each pair is printed.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/gc.h"
#include "data/buffer.h"
#include "data/files_state.h"
#include "data/ini_builtins.h"
#include "data/ini_file.h"
#include "data/json.h"
#include "ratio_table.h"

namespace {

// Four bytes for each value make 40,000,000, which still fits an int, and every index below this
// count is exact both as a double and as a uint32_t.
constexpr int kValues = 10'000'000;

// The two sides of a pair hand in the same work text and differ only in the `ours` flag, so a
// changed text has to change in both benchmarks.
RatioTable ratios("files time / plain time");

// `opsPerIteration` is the number of operations in one call of `body`: kValues for the buffers, 1
// for a JSON document, 100 for the ini keys. Set-up that should stay out of the measured work
// belongs before this call, not in the body.
template <class Body>
void Timed(benchmark::State& state, const std::string& work, bool ours, int64_t opsPerIteration, Body&& body)
{
    ratios.Time(state, work, ours, opsPerIteration, std::forward<Body>(body));
}

RValue Real(double x)
{
    RValue v;
    v.flags = 0;
    RValue_FromReal(&v, x);
    return v;
}

// ---- buffers -------------------------------------------------------------------------------------

void BM_BufferWriteU32(benchmark::State& state)
{
    Timed(state, "buffer_write u32", true, kValues, [] {
        // Made inside the body so that each run starts from an empty buffer and pays for all of
        // its growth, as the vector does on the plain side.
        IBuffer b(0, BUFFER_GROW, 1);
        RValue v = Real(0);
        for (int i = 0; i < kValues; ++i) {
            // Only the number changes from write to write; the value's flags and kind are set up
            // once, before the loop.
            v.real = i;
            b.Write(BUFFER_U32, &v);
        }
        benchmark::DoNotOptimize(b.data);
    });
}

void BM_VectorWriteU32(benchmark::State& state)
{
    Timed(state, "buffer_write u32", false, kValues, [] {
        std::vector<uint8_t> bytes;
        size_t position = 0;
        for (int i = 0; i < kValues; ++i) {
            const double x = i;  // the same value the script hands over
            const uint32_t u = static_cast<uint32_t>(x);
            // The size goes 0, 4, 8, 16 and so on while the position moves in fours, so one
            // doubling is always enough for the next value. 40,000,000 bytes end in a vector of
            // 67,108,864.
            if (position + 4 > bytes.size()) bytes.resize(bytes.empty() ? 4 : bytes.size() * 2);
            std::memcpy(bytes.data() + position, &u, 4);
            position += 4;
        }
        benchmark::DoNotOptimize(bytes.data());
    });
}

void BM_BufferReadU32(benchmark::State& state)
{
    IBuffer b(kValues * 4, BUFFER_FIXED, 1);
    Timed(state, "buffer_read u32", true, kValues, [&b] {
        // The buffer outlives the body, so each run has to rewind it; otherwise the next run would
        // begin where the last one stopped.
        b.Seek(0, 0);
        RValue out = Real(0);
        double sum = 0;
        for (int i = 0; i < kValues; ++i) {
            b.Read(BUFFER_U32, &out);
            // Taken from the 64-bit integer member rather than `real`, so the loop depends on Read
            // leaving a BUFFER_U32 result there.
            sum += static_cast<double>(out.i64);
        }
        benchmark::DoNotOptimize(sum);
    });
}

void BM_VectorReadU32(benchmark::State& state)
{
    const std::vector<uint8_t> bytes(kValues * 4);
    Timed(state, "buffer_read u32", false, kValues, [&bytes] {
        double sum = 0;
        for (size_t position = 0; position + 4 <= bytes.size(); position += 4) {
            uint32_t u;
            std::memcpy(&u, bytes.data() + position, 4);
            sum += u;
        }
        benchmark::DoNotOptimize(sum);
    });
}

// ---- JSON ----------------------------------------------------------------------------------------

const std::string& Document()
{
    // Built on the first call and kept for the life of the program, so both libraries work on the
    // same text and its c_str() stays valid.
    static const std::string text = [] {
        std::string t = "[";
        // The size is tested before each append, so the text ends with the first object that
        // reaches 1,000,000 characters, and overshoots by less than one item.
        for (int i = 0; t.size() < 1'000'000; ++i) {
            char item[160];
            // For i = 5 this gives ,{"id":5,"x":1.250,"name":"actor 5","on":true,"pts":[5,6,7]};
            // only the first object goes without the leading comma.
            std::snprintf(item, sizeof item, "%s{\"id\":%d,\"x\":%.3f,\"name\":\"actor %d\",\"on\":%s,\"pts\":[%d,%d,%d]}", i ? "," : "", i,
                          i * 0.25, i, i % 2 ? "true" : "false", i, i + 1, i + 2);
            t += item;
        }
        return t + "]";
    }();
    return text;
}

void BM_JsonParse(benchmark::State& state)
{
    GC_StartThread();
    Timed(state, "json_parse 1 MB", true, 1, [] {
        RValue v;
        v.flags = 0;
        v.kind = KIND_UNDEFINED;
        JSON_ParseToValue(&v, Document().c_str());
        RValue_Destroy(&v);
        // Collecting inside the body, once v has let go of the tree, charges the clean-up to this
        // side, as json_object_put does to json-c's.
        GC_FullCollect();
    });
    GC_StopThread();
    GC_FullCollect();
}

void BM_JsonCParse(benchmark::State& state)
{
    Timed(state, "json_parse 1 MB", false, 1, [] { json_object_put(json_tokener_parse(Document().c_str())); });
}

void BM_JsonStringify(benchmark::State& state)
{
    GC_StartThread();
    RValue v;
    v.flags = 0;
    v.kind = KIND_UNDEFINED;
    // Parsed once ahead of the timing, so the body measures only the writing of the text.
    JSON_ParseToValue(&v, Document().c_str());
    Timed(state, "json_stringify 1 MB", true, 1, [&v] { benchmark::DoNotOptimize(JSON_Stringify(&v, false).size()); });
    RValue_Destroy(&v);
    GC_StopThread();
    GC_FullCollect();
}

void BM_JsonCStringify(benchmark::State& state)
{
    json_object* tree = json_tokener_parse(Document().c_str());
    // The returned text belongs to the tree, so the body frees nothing, and the tree must live
    // until the timing is over.
    Timed(state, "json_stringify 1 MB", false, 1,
          [tree] { benchmark::DoNotOptimize(std::strlen(json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN))); });
    json_object_put(tree);
}

// ---- ini -----------------------------------------------------------------------------------------

std::string IniText()
{
    std::string t;
    for (int s = 0; s < 10; ++s) {
        t += "[SECTION" + std::to_string(s) + "]\r\n";
        // Section 3, key 7 becomes KEY7="37.000000", so the values run from 0 to 99 over the whole
        // file.
        for (int k = 0; k < 10; ++k) t += "KEY" + std::to_string(k) + "=\"" + std::to_string(s * 10 + k) + ".000000\"\r\n";
    }
    return t;
}

void BM_IniReadReal(benchmark::State& state)
{
    // Ini_ReadReal takes no file argument, so the file is opened by placing it in the shared
    // state, and the reset at the end closes it again.
    g_Files.ini = std::make_unique<IniFile>(IniText());
    std::vector<std::pair<std::string, std::string>> keys;
    for (int s = 0; s < 10; ++s)
        for (int k = 0; k < 10; ++k) keys.emplace_back("SECTION" + std::to_string(s), "KEY" + std::to_string(k));
    Timed(state, "ini_read_real x100", true, 100, [&keys] {
        double sum = 0;
        for (const auto& [section, key] : keys) sum += Ini_ReadReal(section.c_str(), key.c_str(), 0);
        benchmark::DoNotOptimize(sum);
    });
    g_Files.ini.reset();
}

void BM_MapReadReal(benchmark::State& state)
{
    std::map<std::string, std::map<std::string, std::string>> ini;
    std::vector<std::pair<std::string, std::string>> keys;
    for (int s = 0; s < 10; ++s)
        for (int k = 0; k < 10; ++k) {
            keys.emplace_back("SECTION" + std::to_string(s), "KEY" + std::to_string(k));
            // The same numbers as IniText writes, without the quotes, since strtod would stop at a
            // leading quote and return 0.
            ini[keys.back().first][keys.back().second] = std::to_string(s * 10 + k) + ".000000";
        }
    Timed(state, "ini_read_real x100", false, 100, [&] {
        double sum = 0;
        for (const auto& [section, key] : keys) {
            // Looking up by C string makes find build a temporary std::string each time, which
            // keeps the plain side on the same kind of arguments that Ini_ReadReal gets.
            const char* section_c = section.c_str();
            const char* key_c = key.c_str();
            auto s = ini.find(section_c);
            if (s == ini.end()) continue;
            auto k = s->second.find(key_c);
            if (k != s->second.end()) sum += std::strtod(k->second.c_str(), nullptr);
        }
        benchmark::DoNotOptimize(sum);
    });
}

}  // namespace

BENCHMARK(BM_BufferWriteU32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorWriteU32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferReadU32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorReadU32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonCParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonStringify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonCStringify)->Unit(benchmark::kMillisecond);
// The ini pair keeps the default nanosecond unit, because one run is only 100 lookups.
BENCHMARK(BM_IniReadReal);
BENCHMARK(BM_MapReadReal);
