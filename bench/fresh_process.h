#pragma once
// Benchmarks that need a brand-new process (a program's first start, the driver's own start) run
// the benchmark program again as a child, which does one piece of work and reports how long each
// step took through a pipe. The program's main asks first whether it was started as such a child.

// Runs the child's work and returns true when this process is such a child (main then ends).
bool FreshProcess_RunChildIfAsked();
