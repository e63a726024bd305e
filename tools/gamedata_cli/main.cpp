// gamedata: examines game data files.
//   gamedata chunks FILE   lists the chunks (tag, file offset of the data, length)
//   gamedata strings FILE  lists the STRG table (index, file offset, text)
//   gamedata samples DIR   writes the sample games and the fuzzing seeds into DIR
// Exit code 0 on success, 1 for a bad data file, 2 for wrong usage or an unreadable file.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/game_file_cursor.h"
#include "gamedata/samples.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: gamedata chunks FILE\n       gamedata strings FILE\n       gamedata samples DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return Usage();
    const std::string command = argv[1];
    if (command == "samples") {
        for (const auto& [name, bytes] : gamedata::FuzzSeeds()) {
            const std::string path = std::string(argv[2]) + "/" + name;
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
                if (f) std::fclose(f);
                std::fprintf(stderr, "gamedata: cannot write %s\n", path.c_str());
                return 2;
            }
            std::fclose(f);
        }
        return 0;
    }
    if (command != "chunks" && command != "strings") return Usage();
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "gamedata: cannot read %s\n", argv[2]);
        return 2;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GameFileImage file(bytes.data(), bytes.size());
    if (GameFile_CheckForm(file) != GameFileForm::kOk) {
        std::fprintf(stderr, "%s%s", file.Error().c_str(), file.Error().ends_with('\n') ? "" : "\n");
        return 1;
    }
    GameFileChunk c;
    for (GameFileChunkWalk walk(file); walk.Next(c);) {
        if (command == "chunks") {
            std::printf("%s  0x%08X  %u\n", c.name, c.offset, c.size);
        } else if (c.tag == GameFile_Tag("STRG")) {
            GameFileCursor cursor(file, c);
            GameFileOffsetList table = cursor.OffsetList();
            for (uint32_t i = 0; i < table.Count() && cursor.Ok(); ++i) {
                uint32_t ref = table.Offset(i);
                const char* text = cursor.StringAt(ref);
                if (cursor.Ok()) std::printf("%u  0x%08X  %s\n", i, ref, text ? text : "");
            }
        }
    }
    if (file.Failed()) {
        std::fprintf(stderr, "%s\n", file.Error().c_str());
        return 1;
    }
    return 0;
}
