#pragma once
// load_csv: the file (save area first, then the game's folder) read into a new ds grid by the CSV
// reader of data/csv_load.h. The row belongs to the file family's registration; until that is
// merged the "File.." stage registers it from here.
#include <cstdint>

#include "script/builtins.h"

// The grid's index, or -1 when the file is in neither place, cannot be read, or holds no line.
int32_t CSV_LoadToGrid(const char* name);

BuiltinFunction_t F_LoadCsv;
void Csv_RegisterBuiltins();
