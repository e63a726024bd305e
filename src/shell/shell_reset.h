#pragma once
// The one reset of the shell's state (shell/shell_state.h holds the record): the frame loop's
// flags, timing and connections, the start-up state, the game data file's reading state, the
// extensions, languages, options and command-line settings go back to their start values, and what
// the shell owns is freed. The world has its own reset (world/rooms/world_reset.h). For tests and for a
// fresh start of the runner.
void Shell_ResetState();
