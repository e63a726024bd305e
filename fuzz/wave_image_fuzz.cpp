// libFuzzer target: the WAVE image reader of the audio layer over arbitrary bytes, and the mixer
// playing whatever it accepted (looping and not, at an odd pitch) on a manual output. Seeds are
// WAVE images made by our own writer (8 and 16 bits, mono and stereo).
#include <cstdint>
#include <utility>
#include <vector>

#include "audio/al_api.h"
#include "audio/audio.h"
#include "audio/audio_state.h"
#include "corpus_seeds.h"
#include "gamedata/sond.h"
#include "platform/audio_device/audio_device.h"

namespace {

ManualAudioOutput* g_Output = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::vector<int16_t> sine = gamedata::SineSamples(440, 0.5, 22050, 300);
    const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
        {"mono16.wav", gamedata::WaveImage(sine, 1, 22050, 16)},
        {"stereo8.wav", gamedata::WaveImage(sine, 2, 48000, 8)},
        {"click.wav", gamedata::WaveImage(gamedata::ClickSamples(7), 1, 8000, 16)},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);

    AudioOutputFormat format;
    format.sample = AudioSampleType::kFloat32;
    format.blockFrames = 512;
    auto output = std::make_unique<ManualAudioOutput>(format);
    g_Output = output.get();
    Audio_Configure(false, true);
    Audio_UseOutput(std::move(output));
    Audio_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    const uint32_t buffer = alBufferFromWaveImage(data, static_cast<uint32_t>(size));
    alGetError();
    if (buffer == 0) return 0;
    const uint32_t source = g_Audio.sourceNames.at(0);
    alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
    alSourcei(source, AL_LOOPING, size & 1);
    alSourceLoopSeconds(source, AL_LOOP_START_SECONDS, 0.001);
    alSourceLoopSeconds(source, AL_LOOP_END_SECONDS, 0.002);
    alSourcef(source, AL_PITCH, 1.7f);
    alSourcePlay(source);
    g_Output->Pump();
    g_Output->Pump();
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteBuffers(1, &buffer);
    alGetError();
    return 0;
}
