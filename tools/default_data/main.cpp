// default_data OUT: writes the game's data file, the "data.win" the build puts beside the
// executable, from the asset table (game/assets) with its music encoded by oggenc.
// Exit code 0 on success, 2 for wrong usage, 1 when the file cannot be made (the reason on stderr).
#include <cstdio>

#include "game/assets/assets.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: default_data OUT\n");
        return 2;
    }
    std::string error;
    if (!game::assets::SaveGameData(argv[1], {}, &error)) {
        std::fprintf(stderr, "default_data: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
