// libFuzzer target: the Ogg decoder over arbitrary bytes as a sound's compressed data: the length
// query, the whole-sound decode, seeks with reads on an opened decoder, and a stream channel
// filling its halves with a short loop from the bytes. Damaged streams must end (decoded or not)
// without reading outside the bytes or looping for ever. The decoder the channel shelves, taken
// back rewound, must decode, seek and tell exactly what a decoder opened afresh does.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "audio/al_api.h"
#include "audio/ogg_decoder.h"
#include "audio/ogg_stream.h"
#include "audio/sound.h"
#include "core/console.h"
#include "corpus_seeds.h"

namespace {
DummyConsole g_quiet;
uint32_t g_source = 0;  // one AL source of a context without a device

// A stream channel over the sound: started with a loop over the middle of the sound, then filled
// half after half as the worker would, then closed.
void StreamThroughChannel(cAudio_Sound& sound)
{
    OggStreamThread worker;
    SOggChannel ch;
    ch.Init(g_source, 0);
    ch.sound = &sound;
    ch.decoder->sound = &sound;
    if (!Ogg_OpenMemory(*ch.decoder, nullptr)) return;
    ch.state = OGG_STATE_OPENED;
    ch.loop = true;
    ch.voiceLoopStart = 0.01;
    ch.voiceLoopEnd = 0.05;
    ch.Start(&worker);
    for (int i = 0; i < 8 && ch.state != OGG_STATE_IDLE; ++i) {
        alSourceStop(g_source);
        ch.UnqueueAll();
        if (ch.FillBuffer(&worker, ch.buffers[i & 1], ch.loop) == 0) break;
    }
    ch.Close(&worker);
}

// Reads (up to a bound) from both decoders, from where they stand, and stops the run at the first
// difference in what they return or where they say they are.
void ReadAlike(OggDecoder& a, OggDecoder& b)
{
    char x[4096], y[4096];
    for (int i = 0; i < 48; ++i) {
        int sa = 0, sb = 0;
        const long na = ov_read(&a.file, x, sizeof x, &sa), nb = ov_read(&b.file, y, sizeof y, &sb);
        if (na != nb || sa != sb || ov_pcm_tell(&a.file) != ov_pcm_tell(&b.file)) __builtin_trap();
        if (na > 0 && std::memcmp(x, y, static_cast<size_t>(na)) != 0) __builtin_trap();
        if (na == 0) return;
    }
}

// The channel's decoder, shelved by its close, against fresh ones: from the start, rewound again
// after reading and seeking by time, and after sample seeks.
void CompareRewound(cAudio_Sound& sound)
{
    std::unique_ptr<OggDecoder> rewound = OggShelf_Take(&sound);
    if (!rewound) return;
    OggDecoder fresh(&sound);
    if (!Ogg_OpenMemory(fresh, nullptr)) __builtin_trap();  // it opened once
    if (ov_pcm_total(&rewound->file, -1) != ov_pcm_total(&fresh.file, -1) || ov_pcm_tell(&rewound->file) != ov_pcm_tell(&fresh.file))
        __builtin_trap();
    ReadAlike(*rewound, fresh);

    if (!Ogg_Rewind(*rewound)) __builtin_trap();
    OggDecoder again(&sound);
    if (!Ogg_OpenMemory(again, nullptr)) __builtin_trap();
    if (ov_time_seek(&rewound->file, 20) != ov_time_seek(&again.file, 20)) __builtin_trap();
    ReadAlike(*rewound, again);
    const int64_t total = ov_pcm_total(&again.file, -1);
    for (int64_t at : {total / 3, int64_t{0}}) {
        if (ov_pcm_seek(&rewound->file, at) != ov_pcm_seek(&again.file, at)) __builtin_trap();
        ReadAlike(*rewound, again);
    }
}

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
    DebugConsole = OutputConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    alMakeContextCurrent(alCreateContext(nullptr));
    alGenSources(1, &g_source);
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
    StreamThroughChannel(sound);
    CompareRewound(sound);
    OggShelf_Forget(&sound);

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
