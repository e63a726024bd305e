#pragma once
// The runner-wide containers and defaults that every subsystem expects to find ready before the
// start-up sequence runs, made in one place and in one order: the owners' resets. The program
// entry runs it once, before anything else. The collector's generation records and object table
// come first; they are its state record's own initial values (GCState), built before any object.
//
// Rows of subsystems not built yet join the table when they land (in this order): the bytecode
// decode map, the array-sort comparator list, the random generator, the built-in time sources, the
// layer-effect map and support record, the render states and surface table, the sequence track
// map, the gamepad table, the runner machine name of native calls, the high-score default texts,
// the particle pointer table, the audio mixer lock and lists, the rollback state and service hosts.

// The rows, in order: what each initialises, for tests and the start-up log.
struct StartupGlobalRow {
    const char* owner;
    const char* global;
    void (*make)();
};
const StartupGlobalRow* StartupGlobals_Rows(int* count);

void Runner_InitStartupGlobals();
