// Decoding one minute of 44.1 kHz stereo Ogg Vorbis: the whole-sound decode of decompress-on-load
// sounds against vorbisfile alone reading the same bytes into one block (the floor). At exit the
// ratio and how many times faster than real time each side decodes are printed. Also a stream's
// start (a decoder ready at the sound's start and its first 16 KB decoded): a shelved decoder
// rewound against one opened afresh, as every start did before the shelf.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/ogg_decoder.h"
#include "audio/sound.h"
#include "core/console.h"
#include "ratio_report.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
// Both whole-minute benchmarks record under this key and the exit lines look it up, so the three
// uses must stay the same for a pair to form.
constexpr const char* kKey = "ogg minute";

// The callback turns a time per decode into a speed: 100 ms is 1e8 ns, and 60 * 1e9 / 1e8 prints
// 600x. A side with no time above zero is left out, which also avoids dividing by zero.
RatioReport g_ratios{"Ogg decode time / vorbisfile alone", "ours", "vorbisfile", [](const RatioReport& r) {
                         for (bool ours : {true, false}) {
                             const double ns = r.Get(kKey, ours);
                             if (ns > 0) std::printf("  %-10s %.0fx real time\n", ours ? "ours" : "vorbisfile", kSeconds * 1e9 / ns);
                         }
                     }};

// A minute of two tones over noise, encoded once with oggenc (vorbis-tools); empty without it.
const std::vector<uint8_t>& Minute()
{
    // Runs on the first call only; later calls return the same vector, so the pointers the
    // benchmarks take into it stay valid. The process id keeps two runs at once from sharing
    // temporary files.
    static const std::vector<uint8_t> bytes = [] {
        const std::string stem = (std::filesystem::temp_directory_path() / ("orv_bench_ogg_" + std::to_string(getpid()))).string();
        std::vector<int16_t> pcm(static_cast<size_t>(kRate) * kSeconds * 2);
        uint32_t noise = 1;
        for (size_t i = 0; i < pcm.size(); ++i) {
            // The fixed seed gives the same samples on each run. The top 11 bits, less 1024, span
            // -1024 to 1023, so with a tone of at most 9000 the sum stays well inside int16_t.
            noise = noise * 1664525u + 1013904223u;
            // Samples are interleaved, so i / 2 is the frame number and both channels share one
            // time; even samples carry 440 Hz, odd ones 330 Hz.
            const double t = static_cast<double>(i / 2) / kRate;
            pcm[i] = static_cast<int16_t>(std::sin(t * (i % 2 ? 330 : 440) * 2 * M_PI) * 9000 + static_cast<int>(noise >> 21) - 1024);
        }
        std::string wav = "RIFF";
        // Appends the low n bytes of v in memory order, which matches WAV's little-endian fields
        // only on a little-endian host.
        auto put = [&wav](uint32_t v, int n) { wav.append(reinterpret_cast<const char*>(&v), n); };
        const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
        // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus the
        // samples.
        put(36 + dataBytes, 4);
        wav += "WAVEfmt ";
        put(16, 4), put(1, 2), put(2, 2), put(kRate, 4), put(kRate * 4, 4), put(4, 2), put(16, 2);
        wav += "data";
        put(dataBytes, 4);
        wav.append(reinterpret_cast<const char*>(pcm.data()), dataBytes);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // oggenc opens it.
        std::ofstream(stem + ".wav", std::ios::binary) << wav;
        std::vector<uint8_t> ogg;
        if (std::system(("oggenc -Q -o '" + stem + ".ogg' '" + stem + ".wav'").c_str()) == 0) {
            std::ifstream in(stem + ".ogg", std::ios::binary);
            ogg.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::filesystem::remove(stem + ".wav");
        std::filesystem::remove(stem + ".ogg");
        return ogg;
    }();
    return bytes;
}

void BM_OggDecodeAll(benchmark::State& state)
{
    // Also makes the first call to Minute() here, which keeps the encoding out of the timed part.
    if (Minute().empty()) return state.SkipWithError("oggenc is not installed (tools/setup.sh)");
    cAudio_Sound sound;
    sound.fileName = "minute";
    sound.compressedData = Minute().data();
    sound.compressedSize = static_cast<uint32_t>(Minute().size());
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        OggPcm pcm;
        benchmark::DoNotOptimize(Ogg_DecodeAll(&sound, &pcm));
        benchmark::DoNotOptimize(pcm.data.get());
    }
    g_ratios.Record(state, kKey, true, start);
}
BENCHMARK(BM_OggDecodeAll)->Unit(benchmark::kMillisecond);

constexpr const char* kStartKey = "stream start";
RatioReport g_starts{"Ogg stream start / opened afresh", "rewound", "afresh"};

// The first 16 KB a started stream decodes.
void FirstHalf(OggDecoder& d)
{
    static char half[16384];
    int section = 0;
    // ov_read may return less than asked, so it is called until 16384 bytes (4096 stereo frames,
    // about 93 ms) are filled. Zero at the end of the sound or a negative error stops the loop
    // early.
    for (long n = 0, c; n < static_cast<long>(sizeof half) && (c = ov_read(&d.file, half + n, static_cast<int>(sizeof half - n), &section)) > 0;)
        n += c;
    benchmark::DoNotOptimize(half);
}

void BM_OggStartRewound(benchmark::State& state)
{
    if (Minute().empty()) return state.SkipWithError("oggenc is not installed (tools/setup.sh)");
    cAudio_Sound sound;
    sound.compressedData = Minute().data();
    sound.compressedSize = static_cast<uint32_t>(Minute().size());
    OggDecoder d(&sound);
    if (!Ogg_OpenMemory(d, nullptr)) return state.SkipWithError("cannot open");
    // Moves the decoder off the start before timing, so the first timed rewind has the same way
    // back as the later ones.
    FirstHalf(d);
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        if (!Ogg_Rewind(d)) return state.SkipWithError("cannot rewind");
        FirstHalf(d);
    }
    g_starts.Record(state, kStartKey, true, start);
}
BENCHMARK(BM_OggStartRewound)->Unit(benchmark::kMicrosecond);

void BM_OggStartAfresh(benchmark::State& state)
{
    if (Minute().empty()) return state.SkipWithError("oggenc is not installed (tools/setup.sh)");
    cAudio_Sound sound;
    sound.compressedData = Minute().data();
    sound.compressedSize = static_cast<uint32_t>(Minute().size());
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        // Built inside the loop so that setting up and destroying the decoder count towards the
        // time, unlike in the rewound case.
        OggDecoder d(&sound);
        if (!Ogg_OpenMemory(d, nullptr)) return state.SkipWithError("cannot open");
        FirstHalf(d);
    }
    g_starts.Record(state, kStartKey, false, start);
}
BENCHMARK(BM_OggStartAfresh)->Unit(benchmark::kMicrosecond);

// A read position over bytes it doesn't own. Both callbacks keep at between 0 and the size, so the
// subtraction in the read can't wrap.
struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

void BM_VorbisfileAlone(benchmark::State& state)
{
    if (Minute().empty()) return state.SkipWithError("oggenc is not installed (tools/setup.sh)");
    // Zeroed, so close_func stays null and ov_clear doesn't try to close the Reader, which lives
    // on the stack.
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* out, size_t size, size_t count, void* source) -> size_t {
        Reader& r = *static_cast<Reader*>(source);
        const size_t n = std::min(size * count, r.bytes->size() - r.at);
        std::memcpy(out, r.bytes->data() + r.at, n);
        r.at += n;
        // A byte count, equal to fread's item count because vorbisfile asks for items of size 1; 0
        // marks the end.
        return n;
    };
    callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) -> int {
        Reader& r = *static_cast<Reader*>(source);
        const int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<int64_t>(r.at)
                                                  : static_cast<int64_t>(r.bytes->size());
        // Out-of-range targets are clamped rather than refused: position 100 with offset -150
        // lands on 0.
        r.at = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(r.bytes->size())));
        return 0;
    };
    callbacks.tell_func = [](void* source) -> long { return static_cast<long>(static_cast<Reader*>(source)->at); };
    // 10,584,000 bytes for the minute plus 64 KB to spare, so the loop ends on ov_read's 0 and not
    // on a full buffer. Allocated once, outside the timing.
    std::vector<char> out(static_cast<size_t>(kRate) * kSeconds * 4 + 65536);
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        Reader r{&Minute()};
        OggVorbis_File vf;
        if (ov_open_callbacks(&r, &vf, nullptr, 0, callbacks) != 0) return state.SkipWithError("vorbisfile cannot open");
        size_t n = 0;
        int section = 0;
        for (long c; n < out.size() && (c = ov_read(&vf, out.data() + n, static_cast<int>(out.size() - n), &section)) > 0;)
            n += static_cast<size_t>(c);
        // Frees the decoder state that each iteration opens; without it memory would grow with the
        // iteration count.
        ov_clear(&vf);
        benchmark::DoNotOptimize(n);
    }
    g_ratios.Record(state, kKey, false, start);
}
BENCHMARK(BM_VorbisfileAlone)->Unit(benchmark::kMillisecond);

}  // namespace
