// The mixer: 64 looping voices of 44.1 kHz mono 16-bit sound, each placed apart around the
// listener, mixed into 1600-frame blocks of 48 kHz float stereo through the manual output (the
// whole render path: spatialising, resampling, gain ramps, the bus graph and the advance).
// Compared with a plain reference mixer doing the least any such mix needs (a double position per
// voice, linear interpolation, fixed left and right gains, a clamp), on the same voices and blocks.
// At exit: the wall-clock and CPU ratios, voices mixed per millisecond of CPU, and how many voices
// fit in 10% of one core in real time. A second run puts a reverb and a low-pass filter on the main
// bus (the reference stays the plain mix, so the ratio shows what the effects cost on top).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "audio/al_api.h"
#include "audio/audio.h"
#include "audio/audio_effect.h"
#include "audio/audio_state.h"
#include "gamedata/sond.h"
#include "platform/audio_device/audio_device.h"
#include "ratio_report.h"

namespace {

constexpr int kVoices = 64;
constexpr uint32_t kFrames = 1600;
constexpr uint32_t kDeviceRate = 48000;
constexpr int32_t kSoundRate = 44100;
const char* const kKey = "64 voices, one block";
const char* const kEffectsKey = "64 voices + reverb, LPF";

// CPU time of one block on the benchmark's thread, per side (the machine may be shared, so the
// wall-clock ratio above can include waiting): [0] the mixer, [1] the reference.
double g_CpuNsPerBlock[2] = {-1, -1};

double ThreadCpuNs()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

RatioReport g_Report("mixing 64 voices of 44.1 kHz mono into a 48 kHz stereo block", "mixer", "reference", [](const RatioReport&) {
    const double ours = g_CpuNsPerBlock[0], peer = g_CpuNsPerBlock[1];
    if (ours <= 0 || peer <= 0) return;
    const double blockNs = 1e9 * kFrames / kDeviceRate;
    std::printf("  CPU per block: mixer %.1f us, reference %.1f us, ratio %.2fx\n", ours / 1e3, peer / 1e3, ours / peer);
    std::printf("  mixer: %.1f voices per ms of CPU; %.0f voices fit in 10%% of one core in real time\n", kVoices / (ours / 1e6),
                kVoices * 0.1 * blockNs / ours);
});

const std::vector<int16_t>& Sound()
{
    static const std::vector<int16_t> samples = gamedata::SineSamples(440, 0.5, kSoundRate, kSoundRate);
    return samples;
}

void MixerBlock(benchmark::State& state, bool effects)
{
    AudioOutputFormat format;
    format.frequency = kDeviceRate;
    format.channels = 2;
    format.sample = AudioSampleType::kFloat32;
    format.blockFrames = kFrames;
    auto owned = std::make_unique<ManualAudioOutput>(format);
    ManualAudioOutput* output = owned.get();
    Audio_ResetState();
    Audio_Configure(false, true);
    Audio_UseOutput(std::move(owned));
    Audio_Init();
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, Sound().data(), static_cast<int32_t>(Sound().size() * 2), kSoundRate);
    for (int i = 0; i < kVoices; ++i) {
        const uint32_t source = g_Audio.sourceNames[static_cast<size_t>(i)];
        alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
        alSourcei(source, AL_LOOPING, 1);
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        const float angle = 6.2831853f * static_cast<float>(i) / kVoices;
        alSource3f(source, AL_POSITION, 3 * std::sin(angle), 0, -3 * std::cos(angle));
        alSourcef(source, AL_GAIN, 0.5f);
        alSourcePlay(source);
    }
    AudioEffectStruct* reverb = nullptr;
    AudioEffectStruct* lowPass = nullptr;
    if (effects) {
        reverb = AudioEffect_CreateStruct(AUDIO_EFFECT_REVERB1, nullptr);
        lowPass = AudioEffect_CreateStruct(AUDIO_EFFECT_LPF2, nullptr);
        g_Audio.busGraph->MainBus()->SetEffect(0, reverb);
        g_Audio.busGraph->MainBus()->SetEffect(1, lowPass);
    }
    output->Pump();  // the first block sets every voice's gains
    const auto start = RatioReport::Clock::now();
    const double cpu = ThreadCpuNs();
    for (auto _ : state) benchmark::DoNotOptimize(output->Pump().data());
    if (!effects) g_CpuNsPerBlock[0] = (ThreadCpuNs() - cpu) / static_cast<double>(state.iterations());
    g_Report.Record(state, effects ? kEffectsKey : kKey, true, start);
    state.counters["voices/ms"] =
        benchmark::Counter(static_cast<double>(kVoices) * static_cast<double>(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
    if (reverb) reverb->Destroy(false);
    if (lowPass) lowPass->Destroy(false);
    Audio_ResetState();
}

void BM_MixerBlock(benchmark::State& state) { MixerBlock(state, false); }
BENCHMARK(BM_MixerBlock)->Unit(benchmark::kMicrosecond);
void BM_MixerBlockReverbLowPass(benchmark::State& state) { MixerBlock(state, true); }
BENCHMARK(BM_MixerBlockReverbLowPass)->Unit(benchmark::kMicrosecond);

void BM_ReferenceBlock(benchmark::State& state)
{
    const std::vector<int16_t>& sound = Sound();
    std::vector<double> position(kVoices, 0.0);
    std::vector<float> left(kVoices), right(kVoices);
    for (int i = 0; i < kVoices; ++i) {
        const float pan = 0.5f + 0.5f * std::sin(6.2831853f * static_cast<float>(i) / kVoices);
        left[static_cast<size_t>(i)] = 0.5f * std::cos(pan * 1.5707963f);
        right[static_cast<size_t>(i)] = 0.5f * std::sin(pan * 1.5707963f);
    }
    std::vector<float> mix(2 * kFrames);
    const double step = static_cast<double>(kSoundRate) / kDeviceRate;
    const double length = static_cast<double>(sound.size());
    const auto start = RatioReport::Clock::now();
    const double cpu = ThreadCpuNs();
    for (auto _ : state) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (size_t v = 0; v < kVoices; ++v) {
            double p = position[v];
            for (uint32_t f = 0; f < kFrames; ++f) {
                const size_t i = static_cast<size_t>(p);
                const float t = static_cast<float>(p - static_cast<double>(i));
                const size_t j = i + 1 < sound.size() ? i + 1 : 0;
                const float s = ((1 - t) * sound[i] + t * sound[j]) * (1.0f / 32768.0f);
                mix[2 * f] += left[v] * s;
                mix[2 * f + 1] += right[v] * s;
                p += step;
                if (p >= length) p -= length;
            }
            position[v] = p;
        }
        for (float& x : mix) x = std::clamp(x, -1.0f, 1.0f);
        benchmark::DoNotOptimize(mix.data());
    }
    g_CpuNsPerBlock[1] = (ThreadCpuNs() - cpu) / static_cast<double>(state.iterations());
    g_Report.Record(state, kKey, false, start);
    g_Report.Record(state, kEffectsKey, false, start);
}
BENCHMARK(BM_ReferenceBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
