// Tilt and the on-screen keypad, which nothing on this platform sets.
#include "input/input_seam.h"

float IO_GetTilt(int) { return 0.0f; }
bool IO_IsKeypadOpen() { return false; }
