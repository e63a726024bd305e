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

// A game of about `bytes` bytes (at least a few kilobytes): many strings, code entries, variables
// with occurrence chains, and functions.
std::vector<uint8_t> LargeGame(size_t bytes);

}  // namespace gamedata
