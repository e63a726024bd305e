#pragma once
// The compiled game's identity: its name and its build id, which the data file generator writes
// into the header chunk (game name and GUID) and the link record hands the runner. The runner
// attaches the compiled code only to a data file that carries both, and runs any other data file
// on its own bytecode.
//
// The build id is a fingerprint of the entry table (entries.inc), from which the link takes its
// functions and the generator the code-entry numbers of every event, script and creation code: a
// data file made from another table (another game, or another version of this one) names other
// functions at those numbers and gets another id.
#include <array>
#include <cstdint>
#include <string_view>

namespace game {

inline constexpr const char* kGameName = "Orvandel";

namespace identity {

#define ORV_GLOBAL_SCRIPT(file) "mvl_GlobalScript_" #file,
#define ORV_SCRIPT(name) "mvl_Script_" #name,
#define ORV_EVENT(object, kind, n) "mvl_Object_" #object "_" #kind "_" #n,
#define ORV_ROOM_CC(room, n) "mvl_RoomCC_" #room "_" #n "_Create",
inline constexpr std::string_view kEntryNames[] = {
#include "game/link/entries.inc"
};
#undef ORV_GLOBAL_SCRIPT
#undef ORV_SCRIPT
#undef ORV_EVENT
#undef ORV_ROOM_CC

// Two 64-bit FNV-1a hashes of the names in order, each name ended by a zero byte, from two
// different starting values; stored little-endian, the first hash first.
constexpr std::array<uint8_t, 16> Fingerprint()
{
    constexpr uint64_t kPrime = 0x100000001B3ull;
    uint64_t a = 0xCBF29CE484222325ull, b = 0x84222325CBF29CE4ull;
    auto mix = [&](uint8_t byte) {
        a = (a ^ byte) * kPrime;
        b = (b ^ byte) * kPrime;
    };
    for (std::string_view name : kEntryNames) {
        for (char c : name) mix(static_cast<uint8_t>(c));
        mix(0);
    }
    std::array<uint8_t, 16> id{};
    for (int i = 0; i < 8; ++i) {
        id[static_cast<size_t>(i)] = static_cast<uint8_t>(a >> (8 * i));
        id[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(b >> (8 * i));
    }
    return id;
}

}  // namespace identity

inline constexpr std::array<uint8_t, 16> kBuildId = identity::Fingerprint();

}  // namespace game
