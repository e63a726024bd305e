#pragma once
// The sound data of the generator: effect tones as WAVE images and music tracks as Ogg Vorbis,
// made with vorbis-tools' oggenc.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/assets/assets.h"

namespace game::assets {

// The WAVE image of an effect: a tone of its pitch and length (mono, 16-bit, 11025 Hz), faded
// out over its last fifth unless it is one of the looped effects.
std::vector<uint8_t> EffectWave(const SoundDef& sound);
// The WAVE image of a tenth of a second of silence (music in MusicMode::kShortWave).
std::vector<uint8_t> SilentWave();

// Encodes the music tracks (a melody of the track's pitch, mono, 8000 Hz) to Ogg Vorbis, all at
// once with one oggenc process each, found on PATH and started with an argument vector. Tracks
// encoded before, in this process or (when `cacheFolder` is not empty) in an earlier run that kept
// them in that folder, are not encoded again. False with a message when oggenc cannot be started
// or fails.
bool EncodeMusic(std::span<const SoundDef* const> tracks, const std::string& cacheFolder, std::vector<std::vector<uint8_t>>& out,
                 std::string* error);

}  // namespace game::assets
