#pragma once
// The runner-wide containers and defaults that every subsystem expects to find ready before the
// start-up sequence runs, made in one place and in one order: the owners' resets. The program
// entry runs it once, before anything else. The collector's generation records and object table
// come first; they are its state record's own initial values (GCState), built before any object.
//
// Rows of subsystems not built yet join the table when they land (in this order): the array-sort
// comparator list, the clone map, the sequence track map, the runner machine name of native calls,
// the high-score default texts, the physics tables, the particle pointer table, the rollback state
// and service hosts.

// The rows, in order: what each initialises, for tests and the start-up log.
struct StartupGlobalRow {
    const char* owner;
    const char* global;
    void (*make)();
};
const StartupGlobalRow* StartupGlobals_Rows(int* count);

void Runner_InitStartupGlobals();
