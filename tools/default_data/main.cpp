// default_data OUT: writes the game's data file, the "data.win" the build puts beside the
// executable, from the asset table (game/assets) with its music encoded by oggenc. The encoded
// tracks are kept in the folder "music_cache" beside OUT, so that a later run encodes only the
// tracks that changed.
// Exit code 0 on success, 2 for wrong usage, 1 when the file cannot be made (the reason on stderr).
#include <cstdio>
#include <filesystem>

#include "game/assets/assets.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: default_data OUT\n");
        return 2;
    }
    game::assets::GameDataOptions options;
    options.musicCache = (std::filesystem::path(argv[1]).parent_path() / "music_cache").string();
    std::string error;
    if (!game::assets::SaveGameData(argv[1], options, &error)) {
        std::fprintf(stderr, "default_data: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
