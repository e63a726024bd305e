#pragma once
// The floor of the offscreen back end: quads per millisecond of bench_gpu's hand-written GL loop
// (one buffer upload and one draw call), 0 until that benchmark ran in this process. Other suites
// divide by it to report their ratio against the floor measured in the same run.
double BenchFloor_QuadsPerMs();
// The same loop for the sprite frame's 10,000 quads with a clear of its target before them and a
// one-quad copy of the target into a window-sized one after them (what a frame drawn into an
// application surface adds), 0 until it ran.
double BenchFloor_ClearBlitQuadsPerMs();
