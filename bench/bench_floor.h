#pragma once
// The floor of the offscreen back end: quads per millisecond of bench_gpu's hand-written GL loop
// (one buffer upload and one draw call), 0 until that benchmark ran in this process. Other suites
// divide by it to report their ratio against the floor measured in the same run.
double BenchFloor_QuadsPerMs();
