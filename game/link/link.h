#pragma once
// The compiled game's link record: its code entries, the names it uses and its stack-trace head,
// handed to the runner once at start-up (Runner_SetGameLink(&Game_CodeLinkInit)).
#include "script/code_link.h"

// Fills the record; the runner keeps it for the run.
bool Game_CodeLinkInit(CodeLinkRecord* record);

namespace game {
// The entry table as the link hands it over (for tests): its rows and their count.
CodeLinkEntry* LinkEntries();
int32_t LinkEntryCount();
}  // namespace game
