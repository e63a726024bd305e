// The compiled game's entry table as rows of names: the generator's view of game/link/entries.inc.
#include <charconv>
#include <map>

#include "game/assets/assets.h"

namespace game::assets {

namespace {

// Turns the entry list into a constant table of strings, then resolves event rows to numbers. The
// macros must be defined before the include, whose row order becomes the code index; # keeps each
// argument's spelling, so the names need no declaration.
#define ORV_GLOBAL_SCRIPT(file) {EntryKind::kGlobalScript, #file, nullptr, nullptr},
#define ORV_SCRIPT(name) {EntryKind::kScript, #name, nullptr, nullptr},
#define ORV_EVENT(object, kind, n) {EntryKind::kEvent, #object, #kind, #n},
#define ORV_ROOM_CC(room, n) {EntryKind::kRoomCode, #room, nullptr, #n},
constexpr EntryRow kEntries[] = {
#include "game/link/entries.inc"
};
#undef ORV_GLOBAL_SCRIPT
#undef ORV_SCRIPT
#undef ORV_EVENT
#undef ORV_ROOM_CC

}  // namespace

std::span<const EntryRow> Entries() { return kEntries; }

bool DecodeEvent(const EntryRow& row, EntryEvent* out, std::string* error)
{
    static const std::map<std::string_view, int32_t> kTypes = {
        {"Create", 0}, {"Destroy", 1}, {"Alarm", 2},    {"Step", 3},        {"Collision", 4}, {"Keyboard", 5}, {"Mouse", 6},
        {"Other", 7},  {"Draw", 8},    {"KeyPress", 9}, {"KeyRelease", 10}, {"CleanUp", 12},  {"Gesture", 13}, {"PreCreate", 14},
    };
    // Needs an event row: the other kinds leave b null, which must not be appended to a string.
    const std::string what = std::string("the event row ") + row.a + ", " + row.b + ", " + row.n;
    out->object = ObjectIndex(row.a);
    // The comma expression stores the message and returns false, so error must not be null; out
    // may be partly filled by then.
    if (out->object < 0) return *error = what + " names an object the asset table does not hold", false;
    const auto type = kTypes.find(row.b);
    if (type == kTypes.end()) return *error = what + " names an unknown event kind", false;
    out->type = type->second;
    const std::string_view n = row.n;
    // Collision rows carry an object name instead of a number.
    if (out->type == 4) {
        out->subtype = ObjectIndex(n);
        if (out->subtype < 0) return *error = what + " collides with an object the asset table does not hold", false;
    } else {
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), out->subtype);
        // The whole text must be a non-negative number: "2" passes, "2x" stops early and is
        // refused.
        if (ec != std::errc() || end != n.data() + n.size() || out->subtype < 0) return *error = what + " has no event number", false;
    }
    return true;
}

}  // namespace game::assets
