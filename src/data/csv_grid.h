#pragma once
// Comma-separated text files read into ds grids (the load_csv built-in).
#include <cstdint>

// Reads the file (save area first, then bundle) into a new ds grid: one row per line (CR, LF or
// CR LF; empty lines are skipped), as many columns as the first line has fields; every cell a
// string. A field that starts with a double quote runs to a double quote before a comma or the
// line end, commas included; a doubled quote inside gives one. The grid's index, or -1 for a
// missing or empty file or one of line ends only.
int32_t CSV_LoadToGrid(const char* name);
