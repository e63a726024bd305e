// Comma-separated text files of the save area or the game folder read into ds grids.
#include "data/csv_grid.h"

#include <string>

#include "data/csv_load.h"
#include "data/file_paths.h"

int32_t CSV_LoadToGrid(const char* name)
{
    std::string bytes;
    if (LoadSave_SaveFileExists(name)) {
        if (!LoadSave_ReadSaveFile(name, &bytes)) return -1;
    } else if (!File_ExistsInGameFolder(name) || !LoadSave_ReadBundleFile(name, &bytes)) {
        return -1;
    }
    return CSV_LoadTextToGrid(bytes.data(), bytes.size());
}
