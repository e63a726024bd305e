// libFuzzer target: the Ogg decoder over arbitrary bytes as a sound's compressed data: the length
// query, the whole-sound decode, and seeks with reads on an opened decoder. Damaged streams must
// end (decoded or not) without reading outside the bytes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "audio/ogg_decoder.h"
#include "audio/sound.h"
#include "core/console.h"
#include "corpus_seeds.h"

namespace {
DummyConsole g_quiet;

// A short tone encoded by oggenc when it is installed (tools/setup.sh): the one seed.
std::string EncodedTone()
{
    const std::string stem = (std::filesystem::temp_directory_path() / ("orv_ogg_seed_" + std::to_string(getpid()))).string();
    std::string wav = "RIFF";
    auto put = [&wav](uint32_t v, int bytes) { wav.append(reinterpret_cast<const char*>(&v), bytes); };
    const uint32_t frames = 4000;
    put(36 + frames * 2, 4);
    wav += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
    wav += "data";
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i) put(static_cast<uint16_t>((i * 97) % 20000), 2);
    std::ofstream(stem + ".wav", std::ios::binary) << wav;
    std::string ogg;
    if (std::system(("oggenc -Q -q 0 -o '" + stem + ".ogg' '" + stem + ".wav' 2>/dev/null").c_str()) == 0) {
        std::ifstream in(stem + ".ogg", std::ios::binary);
        ogg.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove(stem + ".wav");
    std::filesystem::remove(stem + ".ogg");
    return ogg;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DebugConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    const std::string tone = EncodedTone();
    if (!tone.empty()) {
        const std::vector<std::pair<std::string, std::string>> seeds = {{"tone", tone}};
        Fuzz_WriteSeeds(*argc, *argv, seeds);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cAudio_Sound sound;
    sound.fileName = "fuzz";
    sound.compressedData = data;
    sound.compressedSize = static_cast<uint32_t>(size);
    Ogg_QuerySoundInfo(&sound);
    OggPcm pcm;
    Ogg_DecodeAll(&sound, &pcm);

    OggDecoder d(&sound);
    if (!Ogg_OpenMemory(d, nullptr)) return 0;
    const int64_t total = ov_pcm_total(&d.file, -1);
    char block[4096];
    int section = 0;
    for (int64_t at : {total / 2, total - 1, int64_t{0}, total + 10}) {
        if (ov_pcm_seek(&d.file, at) == 0) ov_read(&d.file, block, sizeof block, &section);
    }
    ov_time_seek(&d.file, 50);
    ov_read(&d.file, block, sizeof block, &section);
    return 0;
}
