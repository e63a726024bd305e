// libFuzzer target: the compressed input recordings of zmc_input_playback over arbitrary bytes:
// loaded from the game's folder, inflated, their header read and their blocks played step by step
// (at most 64 steps, or until the player stops). Nothing may be read outside the play buffer, and
// the random generator must keep an index it can use.
// Seeds: recordings written by the recorder itself for each set of flags, into the first corpus
// folder when it is empty.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "corpus_seeds.h"
#include "data/buffer_table.h"
#include "data/ds.h"
#include "data/file_paths.h"
#include "input/input_recorder.h"
#include "input/io.h"
#include "script/random.h"

namespace {

namespace fs = std::filesystem;

DummyConsole g_quiet;
fs::path g_root;

std::string ReadSaved(const char* name)
{
    std::string bytes;
    LoadSave_ReadSaveFile(name, &bytes);
    return bytes;
}

// One recording of three steps of keys, buttons and a touch for each set of flags.
std::vector<std::pair<std::string, std::string>> Seeds()
{
    std::vector<std::pair<std::string, std::string>> seeds;
    for (int32_t flags : {0, 1, 2, 4, 7}) {
        IO_ResetState();
        IO_Init();
        IO_Update();
        IO_StartRecording(flags);
        IO_OnKeyDown(65, false);
        IO_OnMouseDown(1, 5, 6);
        IO_Update();
        IO_OnTouch(4, true, 7, 8);
        IO_OnWheelDown();
        IO_Update();
        IO_OnKeyUp(65);
        IO_Update();
        const std::string name = "flags" + std::to_string(flags) + ".rec";
        IO_SaveRecording(name.c_str());
        seeds.emplace_back(name, ReadSaved(name.c_str()));
    }
    IO_ResetState();
    Buffer_FreeAll();
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DebugConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    g_root = fs::temp_directory_path() / ("orv_recording_fuzz_" + std::to_string(getpid()));
    fs::create_directories(g_root / "bundle");
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_root, ec);
    });
    setenv("XDG_DATA_HOME", (g_root / "home").c_str(), 1);
    LoadSave_SetGame((g_root / "bundle" / "data.win").c_str(), "fuzz");
    Fuzz_WriteSeeds(*argc, *argv, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (std::FILE* f = std::fopen((g_root / "bundle" / "input.rec").c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    IO_ResetState();
    IO_Init();
    IO_PlayInputRecording("input.rec");
    if (g_Random.state.index > 15) std::abort();
    Random_NextWord();
    for (int step = 0; step < 64 && IO_IsPlayingBack(); ++step) {
        IO_Update();
        (void)(IO_KeyboardCheck(1) + IO_GetKey() + IO_GetRawMouseX(9) + IO_MouseCheck(-1, 9));
    }
    IO_ResetState();
    Buffer_FreeAll();
    DS_Reset();
    return 0;
}
