// Writes the sound chunks "SOND", "AUDO" and "AGRP", and WAVE images of generated samples.
#include "gamedata/sond.h"

#include <cmath>
#include <cstring>

namespace gamedata {

// Writes sound records, audio bytes and group names as chunks headed by offset lists, and makes
// WAVE images from samples. A sound refers to its audio by position in the audio list, so empty
// entries keep their place: their labels stay blank and are written as offset 0. Labels are handed
// to the offset list first and bound as each record is written. The sample generators return mono
// data that WaveImage can wrap, and the image's bytes can then serve as an audio entry.
Chunk WriteSond(Writer& writer, const std::vector<std::optional<SoundRecord>>& sounds)
{
    Chunk c = writer.AddChunk("SOND");
    std::vector<Label> slots(sounds.size());
    for (size_t i = 0; i < sounds.size(); ++i) {
        if (sounds[i]) slots[i] = writer.NewLabel();
    }
    c.OffsetList(slots);
    for (size_t i = 0; i < sounds.size(); ++i) {
        if (!sounds[i]) continue;
        const SoundRecord& s = *sounds[i];
        c.Bind(slots[i]).StringOrNone(s.name).I32(s.kind).U32(0).StringOrNone(s.fileName).U32(0);
        c.F32(s.gain).U32(0).I32(s.group).I32(s.audioIndex);
    }
    return c;
}

Chunk WriteAudo(Writer& writer, const std::vector<std::optional<std::vector<uint8_t>>>& entries)
{
    Chunk c = writer.AddChunk("AUDO");
    std::vector<Label> slots(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // An entry that is present but has no bytes still gets an offset, to a length of 0.
        if (entries[i]) slots[i] = writer.NewLabel();
    }
    c.OffsetList(slots);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) continue;
        // The length leaves out the padding: 5 bytes are stored with length 5.
        c.Bind(slots[i]).U32(static_cast<uint32_t>(entries[i]->size())).Bytes(entries[i]->data(), entries[i]->size()).Align(4);
    }
    return c;
}

Chunk WriteAgrp(Writer& writer, const std::vector<std::string>& groups)
{
    Chunk c = writer.AddChunk("AGRP");
    std::vector<Label> slots = c.OffsetList(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) c.Bind(slots[i]).StringOrNone(groups[i]);
    return c;
}

std::vector<uint8_t> WaveImage(const std::vector<int16_t>& samples, int32_t channels, int32_t rate, int32_t bits)
{
    // Any depth other than 8 is stored as two bytes per sample.
    const uint32_t bytesPerSample = bits == 8 ? 1 : 2;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size()) * bytesPerSample;
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    // 36 covers the rest of the header: 4 for WAVE, 24 for the format chunk and 8 for the data
    // chunk's tag and length.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // integer PCM
    u16(static_cast<uint32_t>(channels));
    u32(static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame: 44100 Hz 16-bit stereo gives 176400 and 4.
    u32(static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * bytesPerSample);
    u16(static_cast<uint32_t>(channels) * bytesPerSample);
    u16(static_cast<uint32_t>(bits));
    tag("data");
    u32(dataBytes);
    // The samples in place (long music images are millions of them).
    const size_t at = out.size();
    // An odd data size gets a zero pad byte, so three 8-bit samples give 44 + 3 + 1 = 48 bytes.
    out.resize(at + dataBytes + (dataBytes & 1), 0);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (bits == 8) {
            // Samples must already lie in -128 to 127, which maps to 0 to 255.
            out[at + i] = static_cast<uint8_t>(samples[i] + 128);
        } else {
            const uint16_t v = static_cast<uint16_t>(samples[i]);
            out[at + 2 * i] = static_cast<uint8_t>(v);
            out[at + 2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
    }
    return out;
}

std::vector<int16_t> SineSamples(double frequency, double amplitude, int32_t rate, int32_t frames)
{
    std::vector<int16_t> out(static_cast<size_t>(frames));
    const double twoPi = 6.283185307179586;
    // The phase is computed afresh from i, so rounding does not build up. At 1 Hz, rate 4 and
    // amplitude 1 the samples are 0, 32767, 0, -32767.
    for (int32_t i = 0; i < frames; ++i)
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(twoPi * frequency * i / rate)));
    return out;
}

std::vector<int16_t> ClickSamples(int32_t frames)
{
    std::vector<int16_t> out(static_cast<size_t>(frames), 0);
    // With zero frames there is no first sample to set.
    if (frames > 0) out[0] = 32767;
    return out;
}

std::vector<int16_t> SilenceSamples(int32_t frames) { return std::vector<int16_t>(static_cast<size_t>(frames), 0); }

}  // namespace gamedata
