#pragma once
// The device built-ins of the platform family: the per-device mouse checks and positions (room,
// raw window and GUI), the tilt and keypad queries of touch devices, each under its older alias
// too. Registered as one group, in the "Qozo.." stage, where the platform family's registration
// puts them.
void Device_RegisterBuiltins();
