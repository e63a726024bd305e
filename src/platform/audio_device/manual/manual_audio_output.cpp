// The manual sound output of tests: one block per Pump, optionally kept in a WAV file.
#include <cstdio>
#include <cstring>

#include "platform/audio_device/audio_device.h"

namespace {

// Renders sound on demand for tests and can record it. Pump sizes and clears a block, lets the
// render routine fill it, counts its frames and appends its bytes to the WAV file if one is open;
// PumpSamples goes through Pump and converts the result. The WAV header is written twice, first
// with a zero data size to reserve its place, then with the real one when the recording ends.
void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// A RIFF WAVE file being written: the 44-byte header is rewritten with the final sizes at the end.
struct ManualAudioOutput::WavFile {
    std::FILE* file = nullptr;
    uint32_t dataBytes = 0;
    AudioOutputFormat format;

    void WriteHeader()
    {
        uint8_t h[44] = {};
        const uint16_t blockAlign = static_cast<uint16_t>(format.BlockBytes(1));
        std::memcpy(h, "RIFF", 4);
        // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36 header bytes plus
        // the samples. One 6400-byte block gives 6436.
        PutU32(h + 4, 36 + dataBytes);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        PutU32(h + 16, 16);
        PutU16(h + 20, format.sample == AudioSampleType::kFloat32 ? 3 : 1);  // IEEE float or PCM
        PutU16(h + 22, static_cast<uint16_t>(format.channels));
        PutU32(h + 24, format.frequency);
        // Bytes per second: 48000 Hz stereo 16-bit has 4-byte frames, so 192000.
        PutU32(h + 28, format.frequency * blockAlign);
        PutU16(h + 32, blockAlign);
        PutU16(h + 34, static_cast<uint16_t>(format.BytesPerSample() * 8));
        std::memcpy(h + 36, "data", 4);
        PutU32(h + 40, dataBytes);
        std::fseek(file, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, file);
        // Back to the end, so that pumped blocks land after the header and not over it.
        std::fseek(file, 0, SEEK_END);
    }
};

ManualAudioOutput::ManualAudioOutput(const AudioOutputFormat& format) : format_(format) {}

ManualAudioOutput::~ManualAudioOutput() { FinishWav(); }

bool ManualAudioOutput::Open(std::string*) { return true; }

bool ManualAudioOutput::Start(AudioRenderFn render, void* user)
{
    render_ = render;
    user_ = user;
    return true;
}

void ManualAudioOutput::Stop()
{
    render_ = nullptr;
    user_ = nullptr;
}

const std::vector<uint8_t>& ManualAudioOutput::Pump(uint32_t frames)
{
    if (frames == 0) frames = format_.blockFrames;
    // Zeroing the whole block is what gives silence when no routine is set, and clears the
    // previous block's samples. 1600 frames of stereo 16-bit take 6400 bytes.
    block_.assign(format_.BlockBytes(frames), 0);
    if (render_) render_(user_, block_.data(), frames);
    // Silent blocks pumped while stopped count too, and are recorded as well.
    framesRendered_ += frames;
    if (wav_) {
        std::fwrite(block_.data(), 1, block_.size(), wav_->file);
        wav_->dataBytes += static_cast<uint32_t>(block_.size());
    }
    return block_;
}

std::vector<float> ManualAudioOutput::PumpSamples(uint32_t frames)
{
    const std::vector<uint8_t>& bytes = Pump(frames);
    // One number per channel and frame: 6400 bytes of 16-bit samples give 3200.
    std::vector<float> samples(bytes.size() / static_cast<size_t>(format_.BytesPerSample()));
    for (size_t i = 0; i < samples.size(); ++i) {
        if (format_.sample == AudioSampleType::kFloat32) {
            std::memcpy(&samples[i], bytes.data() + i * 4, 4);
        } else {
            int16_t s;
            std::memcpy(&s, bytes.data() + i * 2, 2);
            samples[i] = s;
        }
    }
    return samples;
}

bool ManualAudioOutput::StartWav(const std::string& path)
{
    // Completes and closes a recording still in progress; it ends even if the new file cannot be
    // opened.
    FinishWav();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    wav_ = std::make_unique<WavFile>();
    wav_->file = f;
    wav_->format = format_;
    wav_->WriteHeader();
    return true;
}

void ManualAudioOutput::FinishWav()
{
    if (!wav_) return;
    // dataBytes is final here, so this pass stores the true sizes. The file must be closed before
    // the reset, as WavFile does not close it itself; afterwards a second call does nothing.
    wav_->WriteHeader();
    std::fclose(wav_->file);
    wav_.reset();
}
