#pragma once
// The rigid-body engine stops the program when one of its own checks fails (a negative density, a
// lower limit above the upper one, a polygon of fewer than three points...). Every value from a
// script or a data file that could trip one is checked here before it reaches the engine: a
// refused value is not passed on (the caller keeps what was there or uses a safe one), and in
// debug runs the engine's check is reported as a runtime error, "<expression> " (the expression,
// one space and the extra-message text, which is empty).
//
// Main thread only.

// Debug runs ("-debug", options.ini "Debug") report refused values; by default nothing is said.
void Physics_InstallAssertHandler();
void Physics_RemoveAssertHandler();
bool Physics_AssertHandlerInstalled();

// ok, unchanged; when it is false and the handler is installed, the expression is reported.
bool Physics_Check(bool ok, const char* expression);
