// libFuzzer target: the input frame file of -playback over arbitrary bytes, played step by step
// until past its end. Every step must leave the step copy readable: the typed text as UTF-8 of at
// most 1024 code points, and every query answering for keys, buttons and devices in range.
// Seeds: frame files written by the recorder itself, into the first corpus folder when it is empty.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/utf8.h"
#include "corpus_seeds.h"
#include "input/io.h"
#include "platform/window/window.h"

namespace {

DummyConsole g_quiet;
std::string g_path;

// Keeps the answers of the queries without arithmetic on them: the file gives them any value.
volatile int64_t g_sink = 0;
void Sink(int64_t answer) { g_sink = answer; }
template <class... T>
void Use(T... answers)
{
    (Sink(static_cast<int64_t>(answers)), ...);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Frame files of a few steps of keys, typing and mouse input.
std::vector<std::pair<std::string, std::string>> Seeds()
{
    IO_ResetState();
    IO_Init({true, false, g_path});
    IO_OnKeyDown(65, false);
    IO_OnChar(0x4E2D);
    IO_OnMouseMove(10, 20);
    IO_OnMouseDown(1, 10, 20);
    IO_Update();
    IO_OnKeyUp(65);
    IO_OnWheelUp();
    IO_Update();
    IO_Shutdown();
    const std::string two = ReadFile(g_path);
    IO_ResetState();
    return {{"two_steps", two}, {"cut", two.substr(0, two.size() - 100)}, {"one", two.substr(0, two.size() / 2)}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DebugConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    g_path = (std::filesystem::temp_directory_path() / ("orv_frame_fuzz_" + std::to_string(getpid()) + ".bin")).string();
    std::atexit([] { std::remove(g_path.c_str()); });
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (std::FILE* f = std::fopen(g_path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    IO_ResetState();
    IO_Init({false, true, g_path});
    const size_t steps = size / 5146 + 2;
    for (size_t i = 0; i < steps && i < 64; ++i) {
        IO_Update();
        const char* text = IO_GetKeyboardString();
        if (UTF8_Length(text, std::strlen(text)) > kIOKeyboardStringMax) std::abort();
        for (int32_t k = 0; k < kIOKeys; ++k) Use(IO_KeyDown(k), IO_KeyPressed(k), IO_KeyReleased(k));
        for (int32_t d = 0; d < kIOMouseDevices; ++d)
            Use(IO_MouseCheck(-1, d), IO_GetRawMouseX(d), IO_WheelUp(d), IO_GetMouseButton(d), IO_GetMouseLastButton(d));
        Use(IO_KeyboardCheck(1), IO_GetKey(), IO_GetLastKey(), IO_GetLastChar(), IO_GetWindowMouseX());
    }
    IO_ResetState();
    return 0;
}
