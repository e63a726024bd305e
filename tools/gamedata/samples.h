#pragma once
// Sample game data files built with the writer: small complete games that exercise every chunk the
// runner's reader reads (seeds for fuzzing, fixtures), and one large game for the load benchmark.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace gamedata {

// The built-in names the samples' functions chunk calls; a reader must register them (in this
// order) for the samples to load.
extern const char* const kSampleBuiltins[];
extern const int kSampleBuiltinCount;

// Named small games: the newer and the older code format, with options, languages, extensions,
// texture pages, paths, lists and every owner's chunk.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleGames();

// The smallest game that starts: a header naming one room "r_first", window 960 x 720.
std::vector<uint8_t> OneRoomGame();

// A game of about `bytes` bytes (at least a few kilobytes): many strings, code entries, variables
// with occurrence chains, and functions.
std::vector<uint8_t> LargeGame(size_t bytes);

// Files of animation curves ("curves.win": an "ACRV" chunk) and of sequences ("sequences.win": the
// curves, then a "SEQN" chunk with message and moment keyframes, event functions, a track of every
// kind with keys, tags, a link, owned and embedded curves and child tracks): seeds of the curve and
// sequence fuzz targets. The sequences name the script function "seq_sample_event".
std::vector<std::pair<std::string, std::vector<uint8_t>>> SequenceSamples();

// The longest input the data file fuzz target is run with (its -max_len).
constexpr size_t kFuzzMaxLength = size_t{1} << 20;
// The fuzzing seeds: the samples, then large games from 4 KB up to kFuzzMaxLength, each four times
// the size of the last, so that mutations start from valid files of every size the fuzzer tries.
std::vector<std::pair<std::string, std::vector<uint8_t>>> FuzzSeeds();

}  // namespace gamedata
