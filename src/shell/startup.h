#pragma once
// The program's main line: the entry that runs one or more game runs, the start-up sequence that
// takes the runner from an empty process to the first frame, the module initialisation and
// shutdown lists, the built-in registration driver and the game preparation step.
//
// One game run: default game file, command line, module initialisation, scheduler resolution,
// start-up (Runner_Init), the main loop (skipped with -headless), the game end, Runner_FinishLoop,
// Runner_Shutdown, Runner_PrepareRestart and Runner_ResetForRestart. A further run follows only
// when -exit named another game data file.
//
// Everything here runs on the main thread.
#include <string>

#include "script/code_link.h"  // CodeLinkInitFn

// How a start-up ended.
enum class RunnerInitResult {
    kStarted,     // the game started (Run_Start ran)
    kNotStarted,  // the data loaded but a preparation step failed (scripts not linked)
    kFailed,      // no game data, a bad data file, or no window
};                // either of the last two ends the process with exit code 1

// The whole program for one process: argv as the command line. Returns the exit code: the one the
// game ended with (game_end's argument, 0 by default), or 1 when the game data file cannot be
// found, read, linked or prepared, or the window cannot be made.
int Runner_Main(int argc, const char* const* argv);

// The compiled game's link routine, handed to the game file loader (null: no compiled game).
void Runner_SetGameLink(CodeLinkInitFn link);

// The start-up sequence, from the main-thread slot to Run_Start.
RunnerInitResult Runner_Init();
// The module initialisation list; returns true.
bool Runner_InitModules();
// The process's allocator set-up: switches the memory manager's pools on (blocks made before keep
// working). The module list runs it at its place in start-up; the benchmark program runs it before
// any benchmark, so that benchmarks measure the allocator the runner runs with.
void Runner_InitMemoryManager();
// The registration driver: prints each family stage to DebugConsole and runs its registrations,
// then "Fini\n". The first pass calls it when it reads the header.
void Runner_RegisterBuiltins();
// The game preparation step; false stops the start-up before the game starts.
bool PrepareGame();
// The end of a game run, in this order.
void Runner_FinishLoop();
void Runner_Shutdown();
void Runner_PrepareRestart();
void Runner_ResetForRestart();

// Whether Runner_PrepareRestart asked for another game run, and the command line it built.
bool Runner_RestartRequested();
const std::string& Runner_CommandLine();

// UTF-8 path of the executable, computed once ("" when it cannot be read).
const std::string& Runner_GetExecutablePath();
// The modal message box (window caption, OK button); fatal start-up messages and show_message.
int Win32_ShowMessage(const char* text);
