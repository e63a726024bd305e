// load_csv: a comma-separated file of the save area or the game's folder into a new ds grid.
#include "shell/csv_builtins.h"

#include <string>

#include "core/rvalue.h"
#include "data/csv_load.h"
#include "script/error.h"
#include "shell/game_paths.h"

int32_t CSV_LoadToGrid(const char* name)
{
    auto path = GamePaths_Find(name);
    std::string bytes;
    if (!path || !GamePaths_ReadFile(*path, &bytes)) return -1;
    return CSV_LoadTextToGrid(bytes.data(), bytes.size());
}

void F_LoadCsv(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_AssignReal(&result, -1.0);
    if (argc < 1 || RValue_GetKind(&args[0]) != KIND_STRING) {
        Error_Report("load_csv - parameter should be a filename");
        return;
    }
    RValue_AssignReal(&result, CSV_LoadToGrid(RValue_GetCString(&args[0])));
}

void Csv_RegisterBuiltins() { Code_Function_Add("load_csv", F_LoadCsv, 1, false); }
