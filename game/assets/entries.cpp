// The compiled game's entry table as rows of names: the generator's view of game/link/entries.inc.
#include "game/assets/assets.h"

namespace game::assets {

namespace {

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

}  // namespace game::assets
