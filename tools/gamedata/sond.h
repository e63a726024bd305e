#pragma once
// The sound chunks of the game data file, and the WAVE images tests make their sounds from.
//
// "SOND": a 32-bit count, one file offset per sound index (0 for an empty index), then the
// records: name (string reference), kind (int32: 100 streamed, 101 uncompressed WAVE, 102 Ogg
// decoded while playing, 103 Ogg decoded at load), a zero word, file name (string reference), a
// zero word, gain (float32), a zero word, audio group (int32), audio index (int32: the entry in
// "AUDO").
// "AUDO": a 32-bit count, one file offset per entry (0 for none), then the entries: a 32-bit byte
// length and the bytes, padded to 4.
// "AGRP": a 32-bit count, one file offset per group, each to a record holding the group's name
// (string reference).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct SoundRecord {
    std::string name;
    int32_t kind = 101;
    std::string fileName;  // empty: reference 0
    float gain = 1;
    int32_t group = 0;
    int32_t audioIndex = 0;
};

Chunk WriteSond(Writer& writer, const std::vector<std::optional<SoundRecord>>& sounds);
// One entry per audio index; an empty entry writes offset 0.
Chunk WriteAudo(Writer& writer, const std::vector<std::optional<std::vector<uint8_t>>>& entries);
Chunk WriteAgrp(Writer& writer, const std::vector<std::string>& groups);

// A RIFF WAVE image of integer PCM samples: `bits` 8 or 16, `channels` interleaved in `samples`
// (8-bit samples are stored as unsigned, sample + 128).
std::vector<uint8_t> WaveImage(const std::vector<int16_t>& samples, int32_t channels, int32_t rate, int32_t bits = 16);
// Mono 16-bit samples: a sine of `frequency` Hz and `amplitude` (0 to 1) for `frames` frames; a
// click (one full-scale sample, then silence); silence.
std::vector<int16_t> SineSamples(double frequency, double amplitude, int32_t rate, int32_t frames);
std::vector<int16_t> ClickSamples(int32_t frames);
std::vector<int16_t> SilenceSamples(int32_t frames);

}  // namespace gamedata
