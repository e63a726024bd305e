// The compiled game's link record, filled from the entry table and the name tables.
#include "game/link/link.h"

#include "game/code/names.h"
#include "game/link/entries.h"
#include "game/link/identity.h"
#include "script/error.h"

namespace game {

namespace {

// The game's innermost call-stack record.
StackTraceRecord* g_stackTraceHead = nullptr;

#define ORV_GLOBAL_SCRIPT(file) {"mvl_GlobalScript_" #file, &mvl_GlobalScript_##file, nullptr, nullptr},
#define ORV_SCRIPT(name) {"mvl_Script_" #name, &mvl_Script_##name, nullptr, nullptr},
#define ORV_EVENT(object, kind, n) {"mvl_Object_" #object "_" #kind "_" #n, nullptr, &mvl_Object_##object##_##kind##_##n, nullptr},
#define ORV_ROOM_CC(room, n) {"mvl_RoomCC_" #room "_" #n "_Create", nullptr, &mvl_RoomCC_##room##_##n##_Create, nullptr},
CodeLinkEntry g_entries[] = {
#include "game/link/entries.inc"
};
#undef ORV_GLOBAL_SCRIPT
#undef ORV_SCRIPT
#undef ORV_EVENT
#undef ORV_ROOM_CC

constexpr int32_t kEntryCount = static_cast<int32_t>(sizeof(g_entries) / sizeof(g_entries[0]));

}  // namespace

CodeLinkEntry* LinkEntries() { return g_entries; }
int32_t LinkEntryCount() { return kEntryCount; }

}  // namespace game

bool Game_CodeLinkInit(CodeLinkRecord* record)
{
    game::ResetNames();
    record->embeddedData = nullptr;
    record->embeddedSize = 0;
    record->gameName = game::kGameName;
    record->buildId = game::kBuildId.data();
    record->globalCount = game::GlobalNameCount();
    // Own variables get ids past the slot count and live in each instance's map.
    record->instanceCount = 0;
    record->codeEntryCount = game::kEntryCount;
    record->variables = game::LinkVariables();
    record->functions = game::LinkFunctions();
    record->entries = game::g_entries;
    record->stackTraceHead = &game::g_stackTraceHead;
    return true;
}
